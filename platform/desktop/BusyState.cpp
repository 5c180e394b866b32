#include "platform/desktop/BusyState.h"

#include <atomic>

namespace {

std::atomic<TBusyService*> TheService{nullptr};

}  // namespace

TBusyService* BusyService() { return TheService.load(); }

void SetBusyService(TBusyService* Service) { TheService.store(Service); }

// The service is remembered, so that the guard undoes on the one it started on.
TBusyCursor::TBusyCursor(TBusyCursorKind Kind) : FService(BusyService()) {
    if (FService) FService->PushCursor(Kind);
}

TBusyCursor::~TBusyCursor() {
    if (FService) FService->PopCursor();
}

TInputBlock::TInputBlock() : FService(BusyService()) {
    if (FService) FService->BlockInput();
}

TInputBlock::~TInputBlock() {
    if (FService) FService->UnblockInput();
}

void ProcessPaints() {
    if (TBusyService* s = BusyService()) s->ProcessPaints();
}
