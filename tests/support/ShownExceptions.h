// Keeps the messages of the exceptions handed to the main thread's exception
// handler (HandleMainThreadException) while it lives; the handler before it
// is none again afterwards.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "platform/thread/Thread.h"

class TShownExceptions {
public:
    TShownExceptions() {
        SetMainThreadExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                Messages.push_back(x.what());
            } catch (...) {
                Messages.push_back("(not a std::exception)");
            }
        });
    }
    ~TShownExceptions() { SetMainThreadExceptionHandler({}); }
    TShownExceptions(const TShownExceptions&) = delete;
    TShownExceptions& operator=(const TShownExceptions&) = delete;

    std::vector<std::string> Messages;
};
