#pragma once
// The image document (TImageAgent): every captured, opened, pasted or computed
// image is one. It owns one image array and one colour table, is made with its
// four standard attachments (display settings, regions, scale bar, line
// profile; locked), relays the notifications of its window's viewer as its own
// events and as event-bus notifications, saves itself through the image
// writers and hands its regions out as a chord table or an image. Main thread
// only.
//
// The clipboard commands behind Copy, Paste, PasteAt, Extract and Delete
// (documents/ClipboardCommands.h) are reached through TImageCommandHooks,
// which the server installs. Without them those operations do nothing.
//
// Saving a 16-bit image as classic TIFF with the setting TiffCompatibility on
// stretches the written copy's first pixel from the black and white levels
// onto 0..65535 and records the levels in a "compatibility" element of the
// tree that goes into the file; opening the file undoes exactly that. The
// element exists only while the file is written: the document's own tree
// never keeps it, so a later save in any format carries no stale levels.

#include <cstdint>
#include <functional>
#include <string>

#include "core/ChordDefs.h"
#include "core/ImageDocumentInterfaces.h"
#include "display/ViewerEvents.h"
#include "documents/Agents.h"

class TArrayViewerInterface;

// The clipboard commands an image document forwards to.
struct TImageCommandHooks {
    // Copies the document's selection (or image) to the clipboard.
    std::function<void(TAgentInterface* Agent)> Copy;
    // Pastes the clipboard into the document; (-1, -1) where the document
    // chooses, else at image point (x, y).
    std::function<void(TAgentInterface* Agent, std::int32_t x, std::int32_t y)> Paste;
    // The pixels under the document's regions into a new document.
    std::function<void(TAgentInterface* Agent)> Extract;
    // Clears the pixels under the document's regions.
    std::function<void(TAgentInterface* Agent)> Delete;
};
// The hooks in force (empty until the clipboard commands install theirs).
TImageCommandHooks& ImageCommandHooks();

// Application settings read when an image document is saved (the shell reads
// them at start-up and the options dialog changes them). Both default false.
// TiffCompatibility: 16-bit images saved as classic TIFF are stretched onto
// the full 16-bit range (see above). TiffShiftToScale: the levels are 0 and
// the camera's largest value (from the camera-state attachment) instead of the
// image's extrema.
inline constexpr const char* SettingTiffCompatibility = "TiffCompatibility";
inline constexpr const char* SettingTiffShiftToScale = "TiffShiftToScale";
bool TiffCompatibility();
void SetTiffCompatibility(bool Value);
bool TiffShiftToScale();
void SetTiffShiftToScale(bool Value);

class TImageAgent;

// The class-level operations of image documents: the image kind, fcImage, the
// base name "Image_%.4d", a name counter of its own and the ten attachment
// names an image document keeps.
class TImageAgentClass : public TClassRefOf<TImageAgent, TAgentClass> {
public:
    TGUID GetGuid() const override { return ImageAgentClassId; }
    TFormatClass GetFormatClass() const override { return fcImage; }
    std::string GetBaseName() const override;
    // "flaglist", "roilist", "polygonroilist", "scalebar", "lineprofile",
    // "displaysettings", "audit", "zorvik-metadata", "dropper", "crosshair",
    // compared without regard to ASCII case; the empty name is refused.
    bool CanAttach(const RawByteString& XmlName) const override;
    // The ten class identities of those names.
    bool CanAttach(const TGUID& Id) const override;
};

class TImageAgent : public TAgent, public TImageAgentInterface {
public:
    static TAgentInterfaceClass Class() { return ClassRefInstance<TImageAgentClass>(); }

    // A new image document (see TAgent) with the four standard attachments, locked.
    explicit TImageAgent(TAgentListInterface* AOwner);
    // Closes its window and leaves its list (TAgent), then frees its event
    // lists, its colour table and its image.
    ~TImageAgent() override;

    TAgentInterfaceClass ClassType() const override { return Class(); }

    // --- operations of the document ---
    // The window (through the server), then the document follows its viewer
    // and the scale bar's marker selection.
    void CreateForm() override;
    // Stops following the viewer and the scale bar, and the attachments stop
    // following the window.
    void ClosingForm() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void Repaint() override;
    // Writes the image, colour table and tree to Name in format FId. An empty
    // Name raises EFileError 2, a format without writer EFileError 9; a failed
    // write raises and leaves the document and any old file as they were. The
    // name, Modified and NoName are the save command's business.
    void SaveAs(const std::string& Name, TFormatId FId) override;
    // Deep copies of image, colour table and tree into Agent, when it is an
    // image document; nothing otherwise.
    void CopyTo(TAgentInterface* Agent) override;
    void Copy() override;
    void Paste() override;
    void Extract() override;
    void Delete() override;
    // Printing is not offered; nothing.
    void Print(std::int32_t FromPage, std::int32_t ToPage) override {}
    bool CanSave() const override { return true; }
    bool CanPrint() const override { return true; }
    // "name: type  x x y" with the z and t sizes when above 1 (t wins, then z shows too).
    std::string StatusText() const override;
    // The viewer of the document's window (through the server); nil without one.
    TComponent* ScreenElement() const override;
    // A "database" element that is not the tree yet becomes the tree: the
    // old tree is freed, the attachments follow the new one. Anything else is ignored.
    void SetXmlData(PXmlNode Value) override;
    // The formats that can store this image; empty without server.
    TFormatArray SaveFormats() const override;

    // --- the image ---
    TArray Image() const override { return FImage; }
    // Takes Value over (the caller must not free it) and frees the replaced
    // image's memory unless Value holds it; same type and channels: only the
    // image is updated, else an unusable colour table goes and both are.
    void SetImage(const TArray& Value) override;
    TArray ColorTable() const override { return FColorTable; }
    // Null or a colour table (dtColor8, one-dimensional, 2 to 256 entries),
    // taken over; anything else is ignored.
    void SetColorTable(const TArray& Value) override;
    TArrayViewerInterface* Viewer() const override;

    // At (x, y) inside the image frame: Paste there; elsewhere nothing.
    virtual void PasteAt(std::int32_t x, std::int32_t y);
    // Stores NewImage (colour table) and answers the previous one; nothing is
    // freed or updated (the undo store swaps data this way).
    virtual TArray ExchangeImage(const TArray& NewImage);
    virtual TArray ExchangeColorTable(const TArray& NewTable);
    // Drops a colour table that the image's type cannot use.
    virtual void ValidateData();
    // The viewer shows the image (colour table), OnImageUpdate (OnColorUpdate)
    // is sent, and the document is modified.
    virtual void UpdateImage();
    virtual void UpdateColorTable();
    virtual void UpdateAll();
    // The viewer takes the display settings, image and colour table again; Modified stays.
    virtual void Refresh();
    virtual bool RegionsDefined();
    // The bounding box of the regions; empty without region list.
    virtual TRect GetRegionsBoundary();
    // The regions as a scanned chord table of the image's frame size, with
    // the pixels under them when CopyData. The caller owns (and frees) it.
    virtual TChordTable GetRegionsTable(bool CopyData);
    // The pixels under the regions, in an array of their bounding box (of the
    // image's size when Embedded). The caller owns it.
    virtual TArray GetRegionsImage(bool Embedded);
    // The converter bits of the camera-state attachment when 1..16; else 0.
    virtual std::int32_t CameraBitDepth();

    // --- signals and handlers ---
    virtual void SignalImageUpdate();
    virtual void SignalColorUpdate();
    virtual void SignalCursor(TArrayViewerInterface* Sender, std::int32_t x, std::int32_t y, std::int32_t z,
                              std::int32_t t);
    virtual void SignalNullClick(TArrayViewerInterface* Sender, TPoint Pt, TShiftState Shift);
    virtual void SignalZoom(TArrayViewerInterface* Sender);
    virtual void SignalLookUpChange(TArrayViewerInterface* Sender);
    virtual void SignalBalanceChange(TArrayViewerInterface* Sender);
    virtual void SignalModeChange(TArrayViewerInterface* Sender);
    virtual void SignalZFrameChange(TArrayViewerInterface* Sender);
    virtual void SignalTFrameChange(TArrayViewerInterface* Sender);
    virtual void SignalMovieState(TObject* Sender, bool State);
    virtual void SignalIntervalChange(TArrayViewerInterface* Sender);
    virtual void SignalMarkerSelect(TAttachmentInterface* Sender, NativeInt Index);

    // --- event lists, made on first request ---
    TAgentEvents* OnImageUpdate() override { return FOnImageUpdate.Get(); }
    TAgentEvents* OnColorUpdate() { return FOnColorUpdate.Get(); }
    TViewerCursorEvents* OnCursor() { return FOnCursor.Get(); }
    TNullClickEvents* OnNullClick() { return FOnNullClick.Get(); }
    TViewerEvents* OnZoom() { return FOnZoom.Get(); }
    TViewerEvents* OnLookUpChange() { return FOnLookUpChange.Get(); }
    TViewerEvents* OnBalanceChange() { return FOnBalanceChange.Get(); }
    TViewerEvents* OnModeChange() { return FOnModeChange.Get(); }
    TViewerEvents* OnZFrameChange() { return FOnZFrameChange.Get(); }
    TViewerEvents* OnTFrameChange() { return FOnTFrameChange.Get(); }
    TStateEvents* OnMovieState() { return FOnMovieState.Get(); }
    TViewerEvents* OnIntervalChange() { return FOnIntervalChange.Get(); }
    TAttachmentIndexEvents* OnMarkerSelect() { return FOnMarkerSelect.Get(); }

private:
    // Follows (Add) or stops following the viewer's ten lists.
    void FollowViewer(TArrayViewerInterface* Viewer, bool Add);
    // Follows or stops following the marker selection of the scale bar.
    void FollowMarkers(bool Add);
    // What a save writes (the .cpp file): copies of pixels, colour table and
    // tree, taken a slice at a time by TakeSaveSnapshot with the program's
    // events running between the slices (Progress), and begun again when they
    // changed the document; false when the memory for the copies is not free
    // (Output then holds the document's own image, table and a tree).
    struct TSaveSnapshot;
    bool TakeSaveSnapshot(TFormatId FormatId, class TSaveProgress& Progress, TSaveSnapshot& Output);
    // Sends a bus kind with the sender and arguments when there is a server.
    void SignalBus(const TGUID& Kind, TObject* Sender, std::initializer_list<TVarRec> Params);

    void HandleCursor(TArrayViewerInterface* Sender, std::int32_t x, std::int32_t y, std::int32_t z,
                      std::int32_t t) {
        SignalCursor(Sender, x, y, z, t);
    }
    void HandleNullClick(TArrayViewerInterface* Sender, TPoint Pt, TShiftState Shift) {
        SignalNullClick(Sender, Pt, Shift);
    }
    void HandleZoom(TArrayViewerInterface* Sender) { SignalZoom(Sender); }
    void HandleLookUpChange(TArrayViewerInterface* Sender) { SignalLookUpChange(Sender); }
    void HandleBalanceChange(TArrayViewerInterface* Sender) { SignalBalanceChange(Sender); }
    void HandleModeChange(TArrayViewerInterface* Sender) { SignalModeChange(Sender); }
    void HandleZFrameChange(TArrayViewerInterface* Sender) { SignalZFrameChange(Sender); }
    void HandleTFrameChange(TArrayViewerInterface* Sender) { SignalTFrameChange(Sender); }
    void HandleMovieState(TObject* Sender, bool State) { SignalMovieState(Sender, State); }
    void HandleIntervalChange(TArrayViewerInterface* Sender) { SignalIntervalChange(Sender); }
    void HandleMarkerSelect(TAttachmentInterface* Sender, NativeInt Index) { SignalMarkerSelect(Sender, Index); }

    TArray FImage;
    TArray FColorTable;
    TLazyEvents<TAgentEvents> FOnImageUpdate, FOnColorUpdate;
    TLazyEvents<TViewerCursorEvents> FOnCursor;
    TLazyEvents<TNullClickEvents> FOnNullClick;
    TLazyEvents<TViewerEvents> FOnZoom, FOnLookUpChange, FOnBalanceChange, FOnModeChange, FOnZFrameChange,
        FOnTFrameChange;
    TLazyEvents<TStateEvents> FOnMovieState;
    TLazyEvents<TViewerEvents> FOnIntervalChange;
    TLazyEvents<TAttachmentIndexEvents> FOnMarkerSelect;
    // The viewer and scale bar followed, so that closing stops following exactly those.
    TArrayViewerInterface* FFollowedViewer = nullptr;
    TAttachmentInterface* FFollowedScaleBar = nullptr;
};
