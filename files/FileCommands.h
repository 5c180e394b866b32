#pragma once
// The file commands: opening image files as documents, saving documents under
// their own or a chosen name or into the default folder, writing image stacks
// as movies, and the questions asked before unsaved data is lost.
//
// They run on the main thread and reach documents through the contracts and
// the application server (TheApplicationServer). They ask the user through
// the task dialogs and file dialogs of platform/desktop and show a busy
// cursor through its busy service, so they run headless with scripted
// dialogs. Read failures while opening are shown per file (ShowFileError,
// with the file's name); every other failure raises to the caller.

#include <cstdint>
#include <string>
#include <vector>

#include "core/AgentInterfaces.h"
#include "core/FormatDefs.h"
#include "core/TypeDefs.h"
#include "core/XmlDefs.h"

// ---- settings ------------------------------------------------------------------
// Application settings: the shell reads them at start-up, the options dialog
// changes some, the shell writes them back at shutdown. Main thread.

// Generated names go into the sub-folder named after the document's Prefix
// (default true).
bool AutoSubFolders();
void SetAutoSubFolders(bool Value);
// The file dialogs of the program's own style instead of the desktop's (default false).
bool UseOldDialogs();
void SetUseOldDialogs(bool Value);
// The folder of the first file of the last accepted open dialog (default empty).
std::string LastOpenFolder();
void SetLastOpenFolder(const std::string& Value);
// The folder of the last save made through a save dialog (default empty).
std::string LastSaveFolder();
void SetLastSaveFolder(const std::string& Value);
// The largest height of a movie frame; 0 or less: no limit (default 0).
std::int32_t MaxResolution();
void SetMaxResolution(std::int32_t Value);

// ---- answers of the questions ----------------------------------------------------
inline constexpr int mrCancelled = 2;
// QueryNameClash
inline constexpr int mrOpenReplace = 100;
inline constexpr int mrOpenRename = 101;
inline constexpr int mrDontOpen = 102;
// QueryUnsavedData
inline constexpr int mrSaveAll = 110;
inline constexpr int mrAskFirst = 111;
inline constexpr int mrDontSave = 112;
// QuerySaveChanges (and mrDontSave)
inline constexpr int mrSave = 113;
// QueryPartialFileSave
inline constexpr int mrReplaceFile = 114;
inline constexpr int mrSaveAsNewFile = 115;

// The fewest frames (z × t) a document needs for the movie commands.
inline constexpr std::int64_t MinVideoFrames = 2;

// ---- opening ---------------------------------------------------------------------

// Reads FileName in format FId into a new document of the server, not
// modified and without a window, named FileName. Nil when the file holds data
// that makes no image document. Raises EFileError 9 when the format opens no
// images, EAbort when it has no reader, and whatever the reader raises; a
// document begun is freed first. PagesInFile (when given) receives the number
// of pages the file holds when the document holds fewer frames than that
// (a TIFF file whose later pages differ from its first), else 0.
// ForeignNames (when given) receives the names of the stored tree that XML
// does not allow, which the document holds under a safe form (or without).
TAgentInterface* ReadImageFile(const std::string& FileName, TFormatId FId, std::int64_t* PagesInFile = nullptr,
                               TXmlForeignNames* ForeignNames = nullptr);

// The 16-bit compatibility stretch of classic TIFF files: every sample of the
// first pixel of an image of 16-bit values (grey with any channel count, or
// dtColor16) is mapped from Black..White onto 0..65535, rounding to the
// nearest, and back onto Black..White when the file is opened, rounding to
// the nearest likewise; so a sample within Black..White reads back exactly.
// Stretching refuses (false, nothing changed) levels outside 0..65535, White
// not above Black, and a first pixel with a sample outside Black..White,
// which the stretch could not bring back.
bool StretchCompatibilityPixel(const TArray& Image, std::int64_t Black, std::int64_t White);

// Undoes the 16-bit stretch of a TIFF file written in compatibility mode: the
// "compatibility" child of Tree ("black" and "white" levels) is taken out and
// freed in every case; with readable levels within 0..65535, white ≥ black
// and an Image of 16-bit values, the samples of its first pixel are mapped
// from 0..65535 back onto black..white (StretchCompatibilityPixel's inverse).
// Nothing for other formats.
void ApplyCompatibilityRange(TFormatId FId, const TArray& Image, PXmlNode Tree);

// Checks and completes an open request: a name holding "%" raises EFileError
// 14; ffAll becomes the format of the name's extension, 10 when none claims
// it; a format the server's list cannot open raises 13. The name becomes
// absolute and is taken literally (no extension added).
void ValidateOpenRequest(std::string& FileName, TFormatId& FId);

// The question when a document of the same item name is open (NewName: the
// numbered item name a renamed document takes, free among the open documents
// and naming no existing file beside the opened one): the answer
// (mrOpenReplace only offered when CanReplace, mrOpenRename, mrDontOpen,
// mrCancelled); mrDontOpen when it could not be shown.
int QueryNameClash(const std::string& NewName, bool CanReplace);

// Opens FileName (format FId; ffAll: by extension) as a document, with its
// window when WithWindow. Validation errors raise to the caller; file errors
// are shown with the file's name (once: the document's name is added to a
// message that does not name the file) and end the command. A stored tree
// with names XML does not allow opens with them changed to names it allows,
// and one message lists them. A file of which
// fewer pages were read than it holds opens with a message that says so, and
// the document remembers it: a save over that file asks first
// (QueryPartialFileSave), since the pages not read would be lost.
void OpenImageFile(const std::string& FileName, TFormatId FId, bool WithWindow);
// The Open command: a file dialog for several files (the classic one with
// UseOldDialogs), each chosen file opened in order.
void OpenImageFiles(bool WithWindow);
void OpenImageFilesClassic(bool WithWindow);
// Opens every file dropped on the main window, in order, by extension, with
// a window. Names that are not local files are skipped.
void OpenDroppedFiles(const std::vector<std::string>& FileNames);

// ---- saving ----------------------------------------------------------------------

// Completes a save request and answers 0, 2 (no name), 9 (no format can be
// found), 12 (the format cannot save), 14 (the name holds "%", which no open
// takes) or 15 (an image of several frames in a format of one frame). An
// empty name becomes the document's LongName;
// ffAll becomes the format of the name's extension, else the document's
// format, else the default format of its class. The name becomes absolute
// with the format's extension; an empty name saved in a format not its own
// takes that format's default extension (a name whose extension gave the
// format keeps it, in whatever case and variant: "A.TIF", "a.jpeg").
int ValidateSaveRequest(TAgentInterface* Agent, std::string& FileName, TFormatId& FId);
// Saves Agent (nothing for nil) as ValidateSaveRequest completes the request
// (its codes raise EFileError). Afterwards the document is named and not
// modified, takes the new name when its item name stays or no other document
// has the new one, and the server announces the save. A failed save raises
// and leaves name, NoName and Modified as they were; its message names the
// file (the write errors of the save stream with the system's reason; a name
// refused for a character says which). Before a file is replaced that the
// document did not read or write itself, or that changed since (another
// program's, another document's, one that took a name given at open),
// whatever rule made the name (an extension added, the format's), it asks
// QueryReplaceFile: anything but Replace saves nothing and leaves the
// document modified. A folder, a pipe, a device or a socket at the name, or
// a file the user may not write, raises EFCreateError naming it and the
// reason, without a question. Over the file it was
// read from with pages left out, it asks first (QueryPartialFileSave): Replace
// saves, Save as new saves under the next free numbered name, and anything
// else saves nothing (the document stays modified).
void SaveAgent(TAgentInterface* Agent, const std::string& FileName, TFormatId FId);
// Save As: a save dialog over the document's save formats (the classic one
// with UseOldDialogs), opened in the document's folder, else LastSaveFolder,
// else the default folder (never the working folder, nor one that is gone).
// The name typed is completed (SaveDialogFile's rules), and an existing file
// of the completed name, the document's own too, is replaced only on the
// answer Replace of QueryReplaceFile. LastSaveFolder changes when it saved.
void SaveAgentAs(TAgentInterface* Agent);
// Save: under the document's own name and format; Save As for unnamed ones.
void QuickSave(TAgentInterface* Agent);
// Saves Agent as TIFF into the user-files folder, or into its sub-folder
// named after Agent's Prefix when AutoSubFolders is on (a prefix that is not
// a single folder name saves into the user-files folder itself), under the
// item name, numbered " (2)", " (3)", ... when such a file exists. False for
// nil or a document that cannot be saved.
bool SaveToDefaultFolder(TAgentInterface* Agent);
// Saves every modified document of the server's list under its own name; a
// document without a file (NoName) whose name has no folder goes into the
// default folder, as SaveToDefaultFolder saves it. A document that fails is
// left modified and the others are still saved; the first error is raised last.
void SaveAllModified();

// The question for one document: mrSave, mrDontSave, or mrCancelled (also
// when it could not be shown; always for nil). Without CanCancel it has no
// Cancel button and cannot be dismissed.
int QuerySaveChanges(TAgentInterface* Agent, bool CanCancel);
// The question for all documents: mrSaveAll, mrAskFirst, mrDontSave or mrCancelled.
int QueryUnsavedData();
// The question before a document of Read frames replaces FileName, which holds
// Pages pages (NewName: the name Save as new would take): mrReplaceFile,
// mrSaveAsNewFile or mrCancelled (also when it could not be shown).
int QueryPartialFileSave(const std::string& FileName, std::int64_t Read, std::int64_t Pages,
                         const std::string& NewName);
// The question before an existing FileName is replaced: mrReplaceFile or
// mrCancelled (also when it could not be shown).
int QueryReplaceFile(const std::string& FileName);
// Asks when documents are modified, saves or forgets as answered and closes
// every document window; the answer (mrDontSave when nothing was modified,
// mrAskFirst without a server). Nothing is closed for mrCancelled. "Ask me
// first" asks every modified document's question (Save, Don't Save, Cancel)
// before it saves or closes any: a Cancel answers mrCancelled with every
// document as it was. When a
// window kept unsaved changes (its own question cancelled, its save failed or
// not made) the answer is mrCancelled, so that the program does not close.
int QueryCloseAll();

// ---- movies ----------------------------------------------------------------------

// Applies MaxResolution to a frame size: a taller frame is scaled down to
// that height, its width in proportion and rounded to an even number.
TPoint LimitVideoSize(TPoint Size);
// Writes the frames of an image document as a movie (nothing for other
// documents): EFileError 114 for fewer than MinVideoFrames frames, EVideoError
// 14 for an empty name, 9 for a format other than MP4, AVI or QuickTime. The
// frames look as the document's viewer shows them (without a viewer: a
// histogram range over every frame) at the viewer's frame rate. While it
// encodes, the status shows "Encoding: n%", windows repaint, user input is
// blocked and a displayed document is locked.
void WriteVideoFile(TAgentInterface* Agent, const std::string& FileName, TFormatId FId);
// Save Video As: a save dialog over the movie formats (none with UseOldDialogs),
// in the folder Save As takes; an existing file of the completed name is
// replaced only on the answer Replace of QueryReplaceFile.
// True when a movie was written; false for nil, a document that is no image
// document, no dialog or a cancelled one.
bool SaveVideoAs(TAgentInterface* Agent);
// Writes the document's movie into the default folder (as SaveToDefaultFolder)
// under its item name with the DefaultContainer extension, numbered when such
// a file exists. False for anything but an image document.
bool PublishMovie(TAgentInterface* Agent);
