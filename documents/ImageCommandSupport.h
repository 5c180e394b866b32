#pragma once
// What the image commands share: the undo store of a document's server, and a
// guard for a command's new image that hands it to the document as one undo
// step or frees it when the command fails.

#include <functional>
#include <string>

#include "core/AgentInterfaces.h"
#include "core/ArrayDefs.h"
#include "core/ServerDefs.h"
#include "core/TypeDefs.h"

class TImageAgent;
class TUndoInterface;

// The undo store of the document's server; nil without either.
TUndoInterface* UndoOf(TAgentInterface* Agent);
// Clears the redo steps of the undo store, when there is one.
void ClearRedoSteps(TAgentInterface* Agent);
// dtUInt8 for dtColor8, dtUInt16 for dtColor16, else the type itself.
TDataType ColorComponentType(TDataType T);

// Owns a command's new image until the document takes it over.
class TImageStepGuard {
public:
    TImageStepGuard(TImageAgent* Document, TArray& NewImage) : FDocument(Document), FNewImage(NewImage) {}
    // Frees the new image unless the document holds it now.
    ~TImageStepGuard();
    TImageStepGuard(const TImageStepGuard&) = delete;
    TImageStepGuard& operator=(const TImageStepGuard&) = delete;

    // Clears the redo steps and replaces the document's image by the new one
    // in an undo step with the flags and caption (the colour table stays
    // unless the new type cannot use it; the step keeps it for undo). Without
    // an undo store the document just takes the image. BeforeExchange runs
    // after the step is recorded and before the document takes the image.
    // An undo step that cannot be stored passes its error on; the document
    // is then as it was and the guard frees the new image.
    void Replace(TUndoSet Flags, const std::string& Caption, const std::function<void()>& BeforeExchange = {});

private:
    TImageAgent* FDocument;
    TArray& FNewImage;
};
