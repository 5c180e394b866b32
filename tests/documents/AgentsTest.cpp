// Documents and the document list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentsFixture.h"

using namespace doctest;

namespace {

// Gives each test a server of its own with an empty document list. Most documents are created
// through the server, which puts them in the list; those built with a null owner stay outside it
// until SetOwner is called. Lock counts and windows decide when a document frees itself, so
// several tests must not touch a pointer after the last unlock or the closing of its window.
class Agents : public ::testing::Test {
protected:
    // The class objects are shared by all tests. Resetting their indexes lets automatic names
    // start at 1 again, whatever ran before.
    void SetUp() override {
        ClassRefInstance<TTestImageAgentClass>()->ResetClassIndex();
        ClassRefInstance<TAgentClass>()->ResetClassIndex();
    }
    // A hook may hold references to locals of the test that set it. They are gone by now, so the
    // hooks are emptied before the server is destroyed.
    void TearDown() override { AgentFormHooks() = {}; }
    TTestServer server;
    // Refers to the list inside server, so it has to be declared after it.
    TAgentList& list = server.AgentList();
};

TEST_F(Agents, NewDocumentsGetSerialsJoinTheListAndAreAnnounced) {
    TRecorder r;
    list.OnAddAgent()->Add(&r, &TRecorder::Agent);
    server.Bus().AddEvent(EventAddAgent, TAggregatedEventMethod(&r, &TRecorder::Bus));
    // Each new document is announced by the list first and then on the bus. The log entry ends
    // after "agent " because the document has no name yet.
    TAgentInterface* a = server.CreateImageAgent();
    TAgentInterface* b = server.CreateImageAgent();  // both unnamed: no clash
    EXPECT_EQ(b->Serial(), a->Serial() + 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindAgentBySerial(b->Serial()), b);
    EXPECT_EQ(r.Log, (std::vector<std::string>{"agent ", "bus", "agent ", "bus"}));
    PXmlNode tree = a->XmlData();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Name, "database");
    EXPECT_EQ(tree->Tag, a->Serial());
    EXPECT_TRUE(tree->Locked);
    // a named document takes its name; another of the same name is refused
    a->SetLongName("/data/cell.tif");
    // The document is named before it gets an owner, because the name is checked when it joins.
    // The refusal leaves it with the list as its owner but without a place in it, so the test has
    // to delete it.
    TAgent* named = new TAgent(nullptr);
    named->SetLongName("/data/cell.tif");
    named->SetOwner(&list);
    EXPECT_EQ(list.IndexOf(named), -1);
    EXPECT_EQ(named->Owner(), &list);
    delete named;  // announced as it leaves, also when never listed
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(Agents, AutomaticNamesSkipTakenNames) {
    auto* first = server.CreateImageAgent();
    first->AutoName();
    EXPECT_EQ(first->LongName(), "Image_0001");
    // An automatic name does not count as a real one: NoName stays true, although LongName is
    // filled and the document is marked modified.
    EXPECT_TRUE(first->NoName());
    EXPECT_TRUE(first->Modified());
    server.CreateImageAgent()->AutoName();
    server.CreateImageAgent()->SetLongName("/x/Image_0003.tif");
    auto* fourth = server.CreateImageAgent();
    // Number 2 is taken by the second document and 3 by a file in another folder. The comparison
    // leaves out path and extension, so "/x/Image_0003.tif" blocks "Image_0003" and the result is
    // 4.
    fourth->AutoName();
    EXPECT_EQ(fourth->LongName(), "Image_0004");
    fourth->AutoName();  // named already: nothing
    EXPECT_EQ(fourth->LongName(), "Image_0004");
    TAgent free(nullptr);
    free.AutoName();
    EXPECT_EQ(free.LongName(), "Data1");
    // Without a placeholder the number is appended to the text. With one it is formatted in place,
    // and the search goes up from the given start, here past 1 to 4.
    EXPECT_EQ(list.UniqueItemName("Data", 7), "Data7");
    EXPECT_EQ(list.UniqueItemName("Image_%.4d", 1), "Image_0005");
}

TEST_F(Agents, NamePartsAndRenames) {
    TAgent a(nullptr);
    EXPECT_EQ(a.StatusText(), "<Data>");
    a.SetLongName("/data/cell.tif");
    // Changing a name sets the modified flag, and Caption then ends in a star. Clearing the flag
    // here gives the plain caption first and the starred one after SetPath.
    a.SetModified(false);
    struct {
        std::string Name, Short, Item, Path, Ext;
    } expect{"/data/cell.tif", "cell.tif", "cell", "/data/", ".tif"};
    EXPECT_EQ(a.ShortName(), expect.Short);
    EXPECT_EQ(a.ItemName(), expect.Item);
    EXPECT_EQ(a.Path(), expect.Path);
    EXPECT_EQ(a.Extension(), expect.Ext);
    EXPECT_EQ(a.Caption(), "cell.tif");
    // The new path is put before the short name as plain text, so "/out" and "cell.tif" join to
    // "/outcell.tif". The path is then "/" and the item name "outcell".
    a.SetPath("/out");  // the path brings its own delimiter
    EXPECT_EQ(a.LongName(), "/outcell.tif");
    EXPECT_EQ(a.Caption(), "outcell.tif*");
    a.SetPath("/out/");
    // Item name and extension are replaced one at a time and leave the other parts alone, while
    // SetShortName below replaces both at once.
    a.SetItemName("dish");
    a.SetExtension(".png");
    EXPECT_EQ(a.LongName(), "/out/dish.png");
    a.SetShortName("x.tif");
    EXPECT_EQ(a.LongName(), "/out/x.tif");
    // names are file names here: a change of case is a rename
    TRecorder r;
    a.OnNameChange()->Add(&r, &TRecorder::Agent);
    a.SetLongName("/out/X.tif");
    a.SetLongName("/out/X.tif");  // unchanged: nothing
    EXPECT_EQ(r.Log, (std::vector<std::string>{"agent /out/X.tif"}));
    a.SetModified(false);
    // Even the prefix the document already has marks it modified, whereas an unchanged long name
    // sends no event.
    a.SetPrefix(a.Prefix());
    EXPECT_TRUE(a.Modified());
}

TEST_F(Agents, SignalsReachTheListFirstThenLaterSubscribersThenTheBus) {
    TAgentInterface* a = server.CreateImageAgent();
    std::vector<std::string> order;
    // All three taps write their names into one vector, so its order is the order of delivery.
    struct TTap : TObject {
        TTap(std::vector<std::string>* O, std::string N) : Order(O), Name(std::move(N)) {}
        std::vector<std::string>* Order;
        std::string Name;
        void Agent(TAgentInterface*) { Order->push_back(Name); }
        void Bus(TObject*, std::span<const TVarRec>) { Order->push_back(Name); }
    } listTap(&order, "list"), docTap(&order, "document"), busTap(&order, "bus");
    list.OnActivate()->Add(&listTap, &TTap::Agent);
    a->OnActivate()->Add(&docTap, &TTap::Agent);
    server.Bus().AddEvent(EventActivate, TAggregatedEventMethod(&busTap, &TTap::Bus));
    a->SignalActivate();
    EXPECT_EQ(order, (std::vector<std::string>{"list", "document", "bus"}));
    // the six relays
    TRecorder r;
    for (TAgentEvents* l : {list.OnNameChange(), list.OnFormOpen(), list.OnFormClosing(), list.OnFormClose(),
                            list.OnDeactivate()})
        l->Add(&r, &TRecorder::Agent);
    // Four signals and one rename give five entries, one for each event subscribed above.
    // OnActivate was covered by the taps.
    a->SignalFormOpen();
    a->SignalFormClosing();
    a->SignalFormClose();
    a->SignalDeactivate();
    a->SetLongName("n");
    EXPECT_EQ(r.Log.size(), 5u);
    // hidden: no name change at all, the others still go
    r.Log.clear();
    server.Bus().AddEvent(EventNameChange, TAggregatedEventMethod(&r, &TRecorder::Bus));
    // The recorder listens for the rename on both the list and the bus and hears it on neither.
    // The single entry comes from the deactivation and reads "agent m", so the hidden document did
    // take its new name.
    a->SetHidden(true);
    a->SetLongName("m");
    a->SignalDeactivate();
    EXPECT_EQ(r.Log, (std::vector<std::string>{"agent m"}));
    // the list's own deactivation of all documents reaches the bus with the list
    struct TSender : TObject {
        TObject* Seen = nullptr;
        void Bus(TObject* S, std::span<const TVarRec>) { Seen = S; }
    } sender;
    server.Bus().AddEvent(EventDeactivate, TAggregatedEventMethod(&sender, &TSender::Bus));
    // The bus receives the list itself as the sender, which tells this signal from that of a
    // single document.
    list.SignalDeactivate(nullptr);
    EXPECT_EQ(sender.Seen, &list);
}

TEST_F(Agents, AWindowlessDocumentFreesItselfAtTheLastUnlock) {
    TRecorder r;
    list.OnRemoveAgent()->Add(&r, &TRecorder::Agent);
    TAgentInterface* a = server.CreateImageAgent();
    a->SetLongName("a");
    a->Lock();
    a->Lock();
    // Locks are counted: the first of two unlocks only lowers the count, and the document stays
    // listed.
    a->Unlock();
    EXPECT_EQ(list.Count(), 1);
    a->Unlock();  // the last: freed and announced
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(r.Log, (std::vector<std::string>{"agent a"}));
    TAgentInterface* b = server.CreateImageAgent();
    b->Lock();
    // ClearLock drops all locks at once and frees a windowless document just as the last Unlock
    // does, so b is no longer valid.
    b->ClearLock();
    EXPECT_EQ(list.Count(), 0);
    // with a window a lock keeps it through the window's closing
    server.MakeForms = true;
    TAgentInterface* c = server.CreateImageAgent();
    c->CreateForm();
    ASSERT_TRUE(c->Displayed());
    c->Lock();
    // Closing the window would free an unlocked document. The lock leaves it in the list without a
    // window, and the Unlock below then frees it.
    c->CloseForm();
    EXPECT_EQ(list.Count(), 1);
    c->Unlock();
    EXPECT_EQ(list.Count(), 0);
    // a shown document that is freed closes its window, which does not free it again
    TAgentInterface* d = server.CreateImageAgent();
    d->CreateForm();
    TRecorder closed;
    d->OnFormClose()->Add(&closed, &TRecorder::Agent);
    // The destructor closes the window, and closing a window normally frees its document. The
    // single close event and the empty list show that this does not start a second deletion.
    delete d;
    EXPECT_EQ(closed.Log.size(), 1u);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(Agents, CloseFormsTouchesOnlyDocumentsThatAreStillListed) {
    server.MakeForms = true;
    TAgentInterface* kept = server.CreateImageAgent();
    kept->SetLongName("kept");
    kept->CreateForm();
    kept->Lock();
    TAgentInterface* freed = server.CreateImageAgent();
    freed->SetLongName("freed");
    freed->CreateForm();
    TAgentInterface* hidden = server.CreateImageAgent();
    hidden->SetLongName("hidden");
    hidden->SetHidden(true);
    hidden->CreateForm();  // hidden: no window
    EXPECT_FALSE(hidden->Displayed());
    // The list shrinks while its windows are being closed, so the loop inside must cope with
    // entries that disappear. The locked and the hidden document remain; the pointer freed is
    // dangling from here on.
    list.CloseForms(nullptr);  // the unlocked document is freed by its window
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(kept->Displayed());
    // With its window closed, this last unlock frees the document.
    kept->Unlock();
}

TEST_F(Agents, FindersCountsAndIndexes) {
    TAgentInterface* img = server.CreateImageAgent();
    img->SetLongName("/d/cell.tif");
    TAgent* plain = new TAgent(&list);
    plain->SetLongName("/d/cell.png");
    TAgentInterface* img2 = server.CreateImageAgent();
    img2->SetLongName("/e/other.tif");
    EXPECT_EQ(list.FindAgentByName("/d/cell.png", TTestImageAgent::Class()), plain);  // long: no class filter
    // A name without a path is matched against the short name, and here the class counts: the
    // document is a plain TAgent, so the search for images finds nothing.
    EXPECT_EQ(list.FindAgentByName("cell.png", TTestImageAgent::Class()), nullptr);
    EXPECT_EQ(list.FindAgentByName("cell.png", nullptr), plain);
    // A name without an extension is matched against the item name. Both cell.tif and cell.png
    // fit, and the class picks the image.
    EXPECT_EQ(list.FindAgentByName("cell", TTestImageAgent::Class()), img);
    EXPECT_EQ(list.FindAgentByName("Cell", nullptr), nullptr);  // case matters
    EXPECT_EQ(list.FindFirstAgentIndex(TTestImageAgent::Class()), 0);
    EXPECT_EQ(list.FindFirstAgentIndex(nullptr), -1);
    // The search begins after the given index, so from 0 it skips the image there and finds the
    // one at 2. An index of -1 finds nothing and does not mean a search from the start.
    EXPECT_EQ(list.FindNextAgentIndex(TTestImageAgent::Class(), 0), 2);
    EXPECT_EQ(list.FindNextAgentIndex(TAgent::Class(), 0), 1);  // descendants match
    EXPECT_EQ(list.FindNextAgentIndex(TTestImageAgent::Class(), 2), -1);
    EXPECT_EQ(list.FindNextAgentIndex(TTestImageAgent::Class(), -1), -1);
    EXPECT_EQ(list.CountByClass(TTestImageAgent::Class()), 2);
    // A null class counts all documents here, while FindFirstAgentIndex above finds none for it.
    EXPECT_EQ(list.CountByClass(nullptr), 3);
    EXPECT_EQ(list.CountByGuid(ImageAgentClassId), 2);
    EXPECT_EQ(list.CountModified(), 0);  // modified but windowless
    EXPECT_EQ(list.GetAgents(3), nullptr);
    EXPECT_EQ(list.GetAgents(-1), nullptr);
    // An index outside the list is ignored, and the entries stay as they were.
    list.PutAgents(7, plain);
    EXPECT_EQ(list.GetAgents(1), plain);
    // indexed names
    TAgentInterface* cell = server.CreateImageAgent();
    cell->SetLongName("cell");
    EXPECT_EQ(list.UniqueIndexedName("fresh"), "fresh");
    // A free name comes back unchanged. A taken one gets a number from 2 upwards until the result
    // is free, so "cell (2)" leads to "cell (3)".
    EXPECT_EQ(list.UniqueIndexedName("cell"), "cell (2)");
    server.CreateImageAgent()->SetLongName("cell (2)");
    EXPECT_EQ(list.UniqueIndexedName("cell"), "cell (3)");
    // removing a document that is not listed is still announced
    TRecorder r;
    list.OnRemoveAgent()->Add(&r, &TRecorder::Agent);
    TAgent stray(nullptr);
    EXPECT_EQ(list.RemoveAgent(&stray), -1);
    EXPECT_EQ(r.Log.size(), 1u);
    list.OnRemoveAgent()->Remove(&r, &TRecorder::Agent);
}

TEST_F(Agents, ActiveDocumentsAndMoviesThroughWindowsAndViewers) {
    server.MakeForms = true;
    auto* image = static_cast<TTestImageAgent*>(server.CreateImageAgent());
    image->SetLongName("img");
    TAgent* plain = new TAgent(&list);
    plain->SetLongName("plain");
    plain->SetForm(FakeForm(plain));
    EXPECT_EQ(list.ActiveAgent(), nullptr);  // no windows installed
    TForm* active = FakeForm(plain);
    // The lambda holds a reference to active, so the test switches windows later just by assigning
    // that variable.
    AgentFormHooks().ActiveForm = [&] { return active; };
    EXPECT_EQ(list.ActiveAgent(), plain);
    EXPECT_TRUE(plain->Active());
    // The active document is a plain TAgent, so there is no active image until the image's own
    // window becomes active.
    EXPECT_EQ(list.ActiveImage(), nullptr);
    EXPECT_EQ(list.GetActiveTypeAgent(TGUID()), plain);
    image->CreateForm();
    active = image->Form();
    EXPECT_EQ(list.ActiveImage(), image);
    EXPECT_EQ(list.ActiveClass(), TTestImageAgent::Class());
    EXPECT_EQ(list.GetActiveClassAgent(TAgent::Class()), image);
    TFakeViewer viewer;
    image->ShownViewer = &viewer;
    EXPECT_EQ(list.ActiveMovie(), nullptr);
    viewer.Playing = true;
    // The image counts as a movie only while its viewer is playing. StopMovies pauses the viewer
    // once, after which there is no active movie.
    EXPECT_EQ(list.ActiveMovie(), image);
    list.StopMovies();
    EXPECT_EQ(viewer.Pauses, 1);
    EXPECT_EQ(list.ActiveMovie(), nullptr);
    // movie state relayed while listed
    struct TState : TObject {
        int Count = 0;
        void Changed(TObject*, bool) { ++Count; }
    } state;
    list.OnMovieState()->Add(&state, &TState::Changed);
    TStateEvents movie;
    // Ties the events of this movie to the list's OnMovieState for as long as the image is listed.
    // RemoveAgent cuts the tie, so the second Send is not counted.
    list.RelayMovieState(image, &movie);
    movie.Send(nullptr, true);
    list.RemoveAgent(image);
    movie.Send(nullptr, false);
    EXPECT_EQ(state.Count, 1);
    // The windows are detached first, since deleting a document that has one would also close it.
    // The image left the list above and is deleted here, while plain is still listed and stays
    // with the list.
    image->SetForm(nullptr);
    plain->SetForm(nullptr);
    delete image;
}

TEST_F(Agents, FreeAgentsFreesOnlyListedDocuments) {
    int removed = 0;
    struct TCount : TObject {
        explicit TCount(int* P) : N(P) {}
        int* N;
        void Agent(TAgentInterface*) { ++*N; }
    } count(&removed);
    list.OnRemoveAgent()->Add(&count, &TCount::Agent);
    TAgentInterface* a = server.CreateImageAgent();
    a->SetLongName("a");
    TAgent* refused = new TAgent(nullptr);
    refused->SetLongName("a");
    // The name "a" is taken, so the list refuses the document but remains its owner. FreeAgents
    // goes by the entries and not by ownership, so it frees and announces only the first document.
    refused->SetOwner(&list);
    list.FreeAgents();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(removed, 1);
    // Still valid after FreeAgents and deleted by the test. Its owner is the list, so leaving is
    // announced and the count goes from 1 to 2.
    delete refused;
    EXPECT_EQ(removed, 2);
}

}  // namespace
