/*
 * Reaches the undo store through a document's server and swaps a command's new image into the
 * document, with or without such a store.
 */
#include "documents/ImageCommandSupport.h"

#include "core/ServerInterfaces.h"
#include "documents/ImageAgent.h"
#include "documents/UndoRedo.h"

TUndoInterface* UndoOf(TAgentInterface* Agent) {
    TApplicationServerInterface* server = Agent ? Agent->Server() : nullptr;
    return server ? server->Undo() : nullptr;
}

void ClearRedoSteps(TAgentInterface* Agent) {
    if (TUndoInterface* undo = UndoOf(Agent)) undo->ClearRedo();
}

TDataType ColorComponentType(TDataType T) {
    switch (T) {
        case dtColor8: return dtUInt8;
        case dtColor16: return dtUInt16;
        default: return T;
    }
}

TImageStepGuard::~TImageStepGuard() {
    // Shared data means the document took the image over, and freeing it would pull the pixels
    // from under it.
    if (FNewImage.IsAllocated() && !FDocument->Image().SameDataAs(FNewImage)) FNewImage.FreeData();
}

void TImageStepGuard::Replace(TUndoSet Flags, const std::string& Caption,
                              const std::function<void()>& BeforeExchange) {
    TUndoInterface* undo = UndoOf(FDocument);
    if (undo) undo->ClearRedo();
    // This overload accepts the callback and can run it between recording and exchange; the calls
    // below take none, so there it runs beforehand.
    if (auto* manager = dynamic_cast<TUndoManager*>(undo)) {
        manager->ReplaceImage(FDocument, Flags, FNewImage, TArray(), Caption, BeforeExchange);
        return;
    }
    // Calling an empty std::function would throw.
    if (BeforeExchange) BeforeExchange();
    if (undo)
        undo->ReplaceImage(FDocument, Flags, FNewImage, TArray(), Caption);
    else
        FDocument->SetImage(FNewImage);
}
