#pragma once
// What the desktop shows while a long operation runs on the main thread: a
// busy cursor, and, while a movie is encoded, windows that repaint but take
// no input. The operations hold the guards below; a desktop service does the
// showing: the program installs the Qt one (platform/widgets/BusyService.h),
// tests install a recording one. With none installed the guards do nothing.

enum class TBusyCursorKind {
    AppStart,   // arrow with hourglass: file operations
    HourGlass,  // movie writing and long image commands
};

class TBusyService {
public:
    virtual ~TBusyService() = default;
    // Shows the cursor over every window until the matching PopCursor.
    virtual void PushCursor(TBusyCursorKind Kind) = 0;
    virtual void PopCursor() = 0;
    // From BlockInput to the matching UnblockInput no mouse, key, close or
    // drop reaches a window; ProcessPaints lets windows repaint meanwhile.
    virtual void BlockInput() = 0;
    virtual void UnblockInput() = 0;
    virtual void ProcessPaints() = 0;
};

// The service in force (nil: none). The caller keeps ownership.
TBusyService* BusyService();
void SetBusyService(TBusyService* Service);

// Shows a busy cursor for its lifetime; the previous cursor comes back
// however the scope is left.
class TBusyCursor {
public:
    explicit TBusyCursor(TBusyCursorKind Kind);
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    TBusyService* FService;
};

// Blocks user input for its lifetime.
class TInputBlock {
public:
    TInputBlock();
    ~TInputBlock();
    TInputBlock(const TInputBlock&) = delete;
    TInputBlock& operator=(const TInputBlock&) = delete;

private:
    TBusyService* FService;
};

// Lets windows repaint (nothing without a service).
void ProcessPaints();
