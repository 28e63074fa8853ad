// The watch, SFR and stack windows offscreen over the debugger engine and the
// simulated emulator: what they read and show, what edits write (or refuse),
// the running state, colours and the column widths kept in the profile; and
// what a refresh of any choice of the debug windows reads.
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emulink/ice_link.h"
#include "sim/emulator/testing/scoped_simulated_emulator.h"
#include "gui/list_layout.h"
#include "gui/my_list_ctrl.h"
#include "ide/debug/ice_debugger.h"
#include "ide/debug/ide_dis_wnd.h"
#include "ide/debug/ide_memory.h"
#include "ide/debug/register_wnd.h"
#include "ide/debug/stack_wnd.h"
#include "ide/debug/watch_wnd.h"
#include "ide/model/project.h"
#include "platform/clock.h"
#include "platform/profile_store.h"
#include "platform/qt/colorref.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"
#include "sim/emulator/emulator_sim.h"

namespace quenlor::ide::test {
namespace {

// RAM-relative address 0 sits at emulator location 0x8000, so a watch on "0x20" shows up in the
// journal as "R 8020".
constexpr uint32_t kRam = 0x8000;
// Stack level 0 is at this location, and each level is one two-byte location after it; a whole
// stack refresh is the single request "R 9030".
constexpr uint32_t kStack = 0x9030;
// The host hands this colour to every window; the colour test expects it as the list's Base
// palette colour after conversion by colorFromColorRef.
constexpr uint32_t kBackground = 0x00CCEDC7;

// A fake DebugViewHost that records what the windows ask of it. The tests flip running to pretend
// the target runs, and read refreshes and reloads to see which views a window asked to redraw.
class TestHost final : public DebugViewHost {
public:
    TestHost(CIceDebugger& engine, CProject& project, ProfileStore& profile)
        : engine_(engine), project_(project), profile_(profile) {}
    bool IsTargetRunning() const override { return running; }
    CIceDebugger& debugger() override { return engine_; }
    CProject& project() override { return project_; }
    uint32_t backgroundColor() const override { return kBackground; }
    ProfileStore& profile() override { return profile_; }
    // The mask is recorded before the hook runs, so a hook that refreshes the watch window never
    // reorders or hides the request that caused it.
    void RefreshViews(unsigned mask, intptr_t) override {
        refreshes.push_back(mask);
        if (onRefresh) onRefresh(mask);
    }
    void ReloadSfrWindow() override {
        ++reloads;
        if (onReload) onReload();
    }
    const std::vector<uint8_t>& eepromImage() const override { return eeprom; }
    void RunCommand(unsigned) override {}
    void DisassemblyDoubleClick(uint32_t, bool) override {}

    // Read by IsTargetRunning; the running tests set it to true after a first refresh, so the
    // windows still hold values read while stopped.
    bool running = false;
    // Every RefreshViews mask in call order; edits are expected to add exactly 0x103, and a tab
    // click or a Delete key exactly 0x100.
    std::vector<unsigned> refreshes;
    int reloads = 0;
    // Lets a test make the windows react to a refresh request the way the frame would, for example
    // by re-running the watch window's OnRefresh.
    std::function<void(unsigned)> onRefresh;
    std::function<void()> onReload;
    // Sixteen 0xFF bytes returned by eepromImage.
    std::vector<uint8_t> eeprom = std::vector<uint8_t>(16, 0xFF);

private:
    CIceDebugger& engine_;
    CProject& project_;
    ProfileStore& profile_;
};

// Builds an SfrInfo in which width and bitCount are separate: OPT has width 2 but 5 bits, so a raw
// 0xF5 shows as hex "15" and binary "10101".
SfrInfo sfr(const char* name, uint8_t width, uint8_t bits, uint32_t address) {
    SfrInfo r;
    r.name = name;
    r.width = width;
    r.bitCount = bits;
    r.address = address;
    return r;
}

class DebugWindowsTest : public ::testing::Test {
protected:
    // The order matters: the fake clock goes in first, the simulated link is emplaced with a
    // callback that records each engine message and answers kIdOk instead of showing a dialog, and
    // the port is opened before any window talks to the engine.
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        setProcessClockForTesting(&clock);
        link.emplace(sim, [this](const std::string& text, unsigned) {
            linkMessages.push_back(text);
            return emulink::kIdOk;
        });
        // Each location carries two bytes, which is why setData pokes pairs and read() halves a
        // request's byte count.
        sim->setLocationWidth(2);
        ASSERT_NE(_SetUsb(ICE_PORT_USB), nullptr);
        ASSERT_EQ(_Open(ICE_PORT_USB), 1);

        CDeviceInfo& d = project.device;
        d.hasCFiles = true;
        d.byteWidth = 2;
        d.ramStart = kRam;
        d.ramSize = 128;
        // Six levels from 0x9030; the stack test later raises stackSize to 12 to see the window
        // stop at eight rows.
        d.stackStart = kStack;
        d.stackSize = 6;
        RegisterGroup group;
        // PC, STATUS and OPT sit at 0x8002 to 0x8004, inside RAM (0x8000 to 0x807F), so they split
        // RAM reads that would otherwise span them; WIDE at 0x1F86 lies outside RAM.
        group.registers = {sfr("PC", 4, 16, 0x8002), sfr("STATUS", 2, 8, 0x8003), sfr("OPT", 2, 5, 0x8004),
                           sfr("WIDE", 4, 13, 0x1F86)};
        group.registerCount = 4;
        // A register of another group in the midst of the RAM, which nobody
        // reads but who asks for it.
        RegisterGroup serial;
        serial.registers = {sfr("RCREG", 2, 8, 0x8048)};
        serial.registerCount = 1;
        d.registerGroups = {group, serial};
        d.registerGroupCount = 2;
        // The watch test shows counts as five two-byte ints, ch as an unsigned char and flag as
        // bit 2 of the byte at 0x41.
        addSymbol("counts", 0x30, 10, 3 | 0x80);
        addSymbol("ch", 0x40, 1, 1);
        addSymbol("flag", 0x41, 1, 7, 2);
        engine.SetDevice(&project.device);
        // FillRegisters runs again on every reload request, so an accepted register edit is shown
        // from the updated register list.
        host.onReload = [this] { regs->FillRegisters(project.device.registerGroups[0].registers); };
    }
    // The windows go first, while host, engine and profile still exist; deleting them is also what
    // stores their column widths. The link is reset before the process clock is cleared.
    void TearDown() override {
        for (QWidget* w : {static_cast<QWidget*>(watch), static_cast<QWidget*>(regs), static_cast<QWidget*>(stack)})
            delete w;
        link.reset();
        setProcessClockForTesting(nullptr);
    }
    // Every symbol added here gets memory class 2 and is appended to project.symbols, where
    // FindSymbol and the watch lookups find it.
    void addSymbol(const char* name, uint32_t address, uint32_t size, uint8_t type, uint32_t bit = 0) {
        SymbolInfo s;
        s.name = name;
        s.memoryClass = 2;
        s.address = address;
        s.size = size;
        s.typeCode = type;
        s.bit = bit;
        project.symbols.push_back(s);
    }
    template <typename W>
    W* show(W* wnd) {
        EXPECT_TRUE(wnd->Create());
        wnd->resize(500, 300);
        wnd->show();
        QApplication::setActiveWindow(wnd);
        EXPECT_TRUE(waitUntil([&] { return wnd->isActiveWindow(); }));
        return wnd;
    }
    void makeWatch() {
        watch = show(new CWatchWnd(host, "Watch1"));
        // Page 0 is the engine's watch page that page0() and watchOn edit.
        watch->SetPage(0);
    }
    // Data byte at a RAM-relative address (one location holds two bytes).
    void setData(uint32_t address, std::vector<uint8_t> bytes) {
        // Only the low byte of each location gets data and the high byte is cleared, so
        // consecutive bytes of a value land in consecutive locations.
        for (size_t i = 0; i < bytes.size(); ++i) sim->poke(uint16_t(kRam + address + i), {bytes[i], 0});
    }
    // Returns the low byte of the location, the one setData writes.
    uint8_t data(uint32_t address) { return sim->memory(uint16_t(kRam + address), 1)[0]; }
    // Addresses of the memory requests since the journal was cleared ("R 8020", "W 8020").
    std::vector<std::string> requests() {
        // Address bytes 2 and 3 are little-endian; write addresses are shown one higher than the
        // field, and any other op shows as its two-digit code.
        std::vector<std::string> out;
        for (const auto& e : sim->journal()) {
            const auto& b = e.bytes;
            char text[16];
            if (b[1] == sim::op::MemoryRead) std::snprintf(text, sizeof text, "R %04X", b[2] | b[3] << 8);
            else if (b[1] == sim::op::MemoryWrite) std::snprintf(text, sizeof text, "W %04X", (b[2] | b[3] << 8) + 1);
            else std::snprintf(text, sizeof text, "%02X", b[1]);
            out.push_back(text);
        }
        return out;
    }
    // Collects the text of every column in row r, in column order.
    QStringList row(CMyListCtrl* list, int r) {
        QStringList out;
        for (int c = 0; c < list->columnCount(); ++c) out << list->CellText(r, c);
        return out;
    }
    void click(CMyListCtrl* list, int r, int c, Qt::MouseButton button = Qt::LeftButton) {
        // The x position is the column's left edge, shifted by the horizontal scroll, plus 8
        // pixels so it lands inside the cell; the y position is the row's middle.
        const QPoint p(gui::columnLeft(list->ColumnWidths(), -list->horizontalScrollBar()->value(), c) + 8,
                       list->rowViewportPosition(r) + list->rowHeight(r) / 2);
        QTest::mouseClick(list->viewport(), button, {}, p);
    }
    // Null when the list has no editor open or the open one is not a CEditCell.
    CEditCell* editor(CMyListCtrl* list) { return qobject_cast<CEditCell*>(list->m_pEditCell.data()); }
    // A click on the cell, the text typed over it and Enter; false when no editor opened.
    bool type(CMyListCtrl* list, int r, int c, const QString& text, int key = Qt::Key_Return) {
        // Clearing the pointer first means an editor left over from an earlier edit can't be
        // mistaken for one this click opened.
        list->m_pEditCell = nullptr;
        click(list, r, c);
        CEditCell* e = editor(list);
        if (!e) return false;
        e->selectAll();
        // keyClicks with an empty string types nothing, so Delete over the selection empties the
        // cell instead.
        if (text.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
        else QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key(key));
        // Lets queued work from Enter or Escape finish before the caller checks memory, rows or
        // refreshes.
        QApplication::processEvents();
        return true;
    }
    std::vector<WatchEntry>& page0() { return engine.watches()[0]; }
    // Replaces page 0 with the given names, each paired with 0, in order; empty and unknown names
    // are kept as entries.
    void watchOn(std::vector<std::string> names) {
        page0().clear();
        for (auto& n : names) page0().push_back({n, 0});
    }

    // Members are built in this order and destroyed in reverse. tmp precedes the profile that uses
    // its path, project and engine precede the host that refers to them, and link is optional so
    // SetUp can emplace it after the clock is set.
    ScopedTempDir tmp;
    ManualClock clock;
    ScopedFakeUiServices ui;
    std::shared_ptr<sim::EmulatorSim> sim = std::make_shared<sim::EmulatorSim>();
    std::optional<emulink::ScopedSimulatedEmulator> link;
    std::vector<std::string> linkMessages;
    CProject project;
    CIceDebugger engine;
    ProfileStore profile{"Quenlor", "TZ-IDE", tmp.path()};
    TestHost host{engine, project, profile};
    CWatchWnd* watch = nullptr;
    CRegisterWnd* regs = nullptr;
    CStackWnd* stack = nullptr;
};

// Entries "nosuch", "counts[5]" (one past the five elements) and "" get no row. The eight entries
// give five rows plus the empty row at the end, and the row for ch is entry 6.
TEST_F(DebugWindowsTest, WatchRowsReadAtRamStartPlusTheirAddresses) {
    makeWatch();
    setData(0x20, {0x5A});
    setData(0x30, {0x01, 0x00, 0xFE, 0xFF, 0x03, 0x00, 0x34, 0x12, 0x00, 0x80});
    setData(0x40, {0xFF});
    setData(0x41, {0x04});
    watchOn({"0x20", "counts", "counts[3]", "nosuch", "counts[5]", "", "ch", "flag"});
    sim->clearJournal();
    watch->OnRefresh();
    CMyListCtrl* list = watch->list();
    ASSERT_EQ(list->rowCount(), 6);
    EXPECT_EQ(row(list, 0), (QStringList{"0x20", "0x5a", "90", ""}));
    // The ints are little-endian over two locations: 0xFFFE shows as -2 and 0x8000 as -32768.
    EXPECT_EQ(row(list, 1), (QStringList{"counts", "0x01 0xfffe 0x03 0x1234 0x8000 ", "1 -2 3 4660 -32768 ", "int"}));
    EXPECT_EQ(row(list, 2), (QStringList{"counts[3]", "0x1234 ", "4660 ", "int"}));
    EXPECT_EQ(row(list, 3), (QStringList{"ch", "0xff ", "255 ", "unsigned  char"}));
    EXPECT_EQ(row(list, 4), (QStringList{"flag", "0x04 ", "1", "unsigned  bit"}));
    EXPECT_EQ(row(list, 5), (QStringList{"", "", "", ""}));
    EXPECT_EQ(watch->EntryOfRow(3), 6);
    // One block from 0x20 to 0x41, in the engine's reads of 24 two-byte locations.
    EXPECT_EQ(requests(), (std::vector<std::string>{"R 8020", "R 8038"}));
    // The byte behind the bit stays on the symbol, which a later bit write uses to keep the other
    // bits.
    EXPECT_EQ(project.FindSymbol("flag")->lastRawByte, 0x04);
    EXPECT_TRUE(linkMessages.empty());
}

TEST_F(DebugWindowsTest, WatchBytesAreReadInBlocksOfNeighbouringAddresses) {
    makeWatch();
    addSymbol("left", 0x50, 16, 1);
    addSymbol("right", 0x64, 16, 1);
    // Reads carry 24 two-byte locations; neighbours share a read over the RAM
    // between them, unless a register lies there.
    struct Case {
        std::vector<std::string> watched;
        std::vector<std::string> reads;
    };
    const Case cases[] = {
        {{}, {}},
        {{"0x20"}, {"R 8020"}},
        {{"counts", "counts[3]", "ch", "flag"}, {"R 8030"}},
        {{"0x20", "0x37"}, {"R 8020"}},
        {{"0x20", "0x38"}, {"R 8020", "R 8038"}},
        {{"0x20", "0x7F"}, {"R 8020", "R 807F"}},
        {{"0x7F", "0x20", "0x7F"}, {"R 8020", "R 807F"}},
        {{"0x45", "0x47"}, {"R 8045"}},
        {{"0x45", "0x4A"}, {"R 8045", "R 804A"}},
        {{"0x00", "0x06"}, {"R 8000", "R 8006"}},
        {{"0x01", "0x05", "0x02"}, {"R 8001", "R 8005"}},
        // Eight scattered bytes and two 16-byte arrays.
        {{"0x21", "0x2A", "0x33", "ch", "0x47", "left", "right", "0x58", "0x70", "0x7E"},
         {"R 8021", "R 8040", "R 8050", "R 8068"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watched.empty() ? "(none)" : c.watched[0]);
        watchOn(c.watched);
        sim->clearJournal();
        watch->OnRefresh();
        EXPECT_EQ(requests(), c.reads);
        // One row per watched entry, plus the empty row for typing a new one.
        EXPECT_EQ(watch->list()->rowCount(), int(c.watched.size()) + 1);
    }
    // A read that fails leaves its bytes 0 and the other blocks shown.
    setData(0x7F, {0x66});
    setData(0x20, {0x55});
    watchOn({"0x20", "0x7F"});
    // With the fault set no read is answered, so both rows show 0 although RAM holds 0x55 and
    // 0x66; clearFaults stops it from reaching later cases.
    sim->addFault({sim::EmuFault::NoReply, sim::op::MemoryRead, -1, {}});
    watch->OnRefresh();
    EXPECT_EQ(row(watch->list(), 0), (QStringList{"0x20", "0x00", "0", ""}));
    EXPECT_EQ(row(watch->list(), 1), (QStringList{"0x7F", "0x00", "0", ""}));
    sim->clearFaults();
}

// Counts what a refresh changes in a list's rows.
struct RowChanges {
    explicit RowChanges(CMyListCtrl* list) {
        QAbstractItemModel* m = list->model();
        QObject::connect(m, &QAbstractItemModel::dataChanged, [this](const QModelIndex& a, const QModelIndex& b) {
            for (int r = a.row(); r <= b.row(); ++r)
                for (int c = a.column(); c <= b.column(); ++c) cells.push_back({r, c});
        });
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            QObject::connect(m, signal, [this] { ++rowsMoved; });
        QObject::connect(m, &QAbstractItemModel::modelReset, [this] { ++rowsMoved; });
    }
    void clear() {
        cells.clear();
        rowsMoved = 0;
    }
    std::vector<std::pair<int, int>> cells;
    int rowsMoved = 0;
};

TEST_F(DebugWindowsTest, ARefreshRewritesOnlyTheCellsWhoseValueChanged) {
    makeWatch();
    regs = show(new CRegisterWnd(host, " Reg "));
    stack = show(new CStackWnd(host, " Auto "));
    regs->FillRegisters(project.device.registerGroups[0].registers);
    stack->FillStack();
    setData(0x30, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0});
    watchOn({"0x20", "counts", "ch"});
    // The cast to the common base gives one loop access to list() and windowName() for all three
    // windows.
    for (auto* w : std::initializer_list<CDebugListWnd*>{watch, regs, stack}) {
        SCOPED_TRACE(w->windowName().toStdString());
        auto refresh = [&] {
            if (w == watch) watch->OnRefresh();
            else if (w == regs) regs->OnRefresh();
            else stack->OnRefresh();
        };
        // Each pass first puts the same values back and refreshes, so changes made for the
        // previous window don't count; a second refresh with nothing changed must emit nothing.
        setData(0x32, {2});
        sim->poke(0x8003, {0x18, 0});
        sim->poke(kStack + 2, {0, 0});
        refresh();
        RowChanges changes(w->list());
        refresh();
        EXPECT_TRUE(changes.cells.empty());
        EXPECT_EQ(changes.rowsMoved, 0);
        // One value changes: its row's value cells only.
        setData(0x32, {9});
        sim->poke(0x8003, {0x42, 0});
        sim->poke(kStack + 2, {0x34, 0x12});
        refresh();
        EXPECT_EQ(changes.rowsMoved, 0);
        using Cells = std::vector<std::pair<int, int>>;
        const Cells expected = w == watch  ? Cells{{1, CWatchWnd::kXValue}, {1, CWatchWnd::kDValue}}
                               : w == regs ? Cells{{1, CRegisterWnd::kHex}, {1, CRegisterWnd::kBin}}
                                           : Cells{{2, 1}};
        EXPECT_EQ(changes.cells, expected);
    }
}

TEST_F(DebugWindowsTest, WatchValueEditsWriteTheTargetOrAreRefused) {
    makeWatch();
    // Makes a watch refresh request redraw the watch list, so a written value appears in the
    // cells.
    host.onRefresh = [this](unsigned mask) {
        if (mask & kListRefreshWatch) watch->OnRefresh();
    };
    setData(0x30, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0});
    watchOn({"0x20", "counts", "flag"});
    watch->OnRefresh();
    CMyListCtrl* list = watch->list();

    // Address rows: "0x" hexadecimal, else decimal, one byte at most.
    struct Case {
        int column;
        const char* text;
        int written;   // -1: refused
    };
    // Hex needs the "0x" or "0X" prefix; decimal must fit one byte, so "1234" and "300" are
    // refused, and so is "1F" without the prefix.
    const Case cases[] = {
        {CWatchWnd::kXValue, "0x1F", 0x1F}, {CWatchWnd::kDValue, "100", 100}, {CWatchWnd::kDValue, "1234", -1},
        {CWatchWnd::kXValue, "1F", -1},     {CWatchWnd::kDValue, "300", -1},  {CWatchWnd::kDValue, "0X0a", 0x0A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from 0x77, so a refused edit shows as RAM still holding 0x77, with no
        // refresh and no request.
        setData(0x20, {0x77});
        watch->OnRefresh();
        host.refreshes.clear();
        sim->clearJournal();
        ASSERT_TRUE(type(list, 0, c.column, c.text));
        if (c.written < 0) {
            EXPECT_EQ(data(0x20), 0x77);
            EXPECT_TRUE(host.refreshes.empty());
            EXPECT_TRUE(requests().empty());
        } else {
            EXPECT_EQ(data(0x20), c.written);
            EXPECT_EQ(host.refreshes, std::vector<unsigned>{0x103});
            // The decimal cell shows the written value once the 0x103 refresh has redrawn the
            // list.
            EXPECT_EQ(list->CellText(0, CWatchWnd::kDValue), QString::number(c.written));
        }
    }

    // A symbol without type information is the byte it shows.
    project.symbols.push_back(SymbolInfo{"plain", 2, 0x44, 0, 0, 0, {}, 0, 0});
    watchOn({"0x20", "counts", "flag", "plain"});
    watch->OnRefresh();
    // The untyped symbol at 0x44 takes the value as one byte and shows it in hex and decimal, with
    // an empty Type.
    ASSERT_TRUE(type(list, 3, CWatchWnd::kDValue, "200"));
    EXPECT_EQ(data(0x44), 200);
    EXPECT_EQ(row(list, 3), (QStringList{"plain", "0xc8", "200", ""}));

    // A whole array: only the elements typed; the rest stays.
    sim->clearJournal();
    ASSERT_TRUE(type(list, 1, CWatchWnd::kDValue, "9 -1"));
    // Each int spans two locations, low byte first: 9 writes 0x30=9 and 0x31=0, and -1 writes 0x32
    // and 0x33 as 0xFF. Element 2 at 0x34 keeps its 3 and the other elements stay too.
    EXPECT_EQ(sim->memory(kRam + 0x30, 10), (std::vector<uint8_t>{9, 0, 0, 0, 0xFF, 0, 0xFF, 0, 3, 0}));
    const std::vector<std::string> all = requests();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 4),
              (std::vector<std::string>{"W 8030", "W 8031", "W 8032", "W 8033"}));
    EXPECT_EQ(list->CellText(1, CWatchWnd::kDValue), "9 -1 3 4 5 ");
    // A bit keeps the other bits of the byte last read.
    setData(0x41, {0xF0});
    watch->OnRefresh();
    ASSERT_TRUE(type(list, 2, CWatchWnd::kDValue, "0"));
    EXPECT_EQ(data(0x41), 0xF0 & ~0x04);
    // Escape ends the edit with the old text: nothing is written.
    sim->clearJournal();
    ASSERT_TRUE(type(list, 1, CWatchWnd::kXValue, "0x99", Qt::Key_Escape));
    EXPECT_TRUE(requests().empty());

    // A failed write says so once, in the window's words, and reads nothing again.
    sim->addFault({sim::EmuFault::NoReply, sim::op::MemoryWrite, -1, {}});
    host.refreshes.clear();
    ASSERT_TRUE(type(list, 1, CWatchWnd::kDValue, "5"));
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "Write Error! Operation failed!");
    EXPECT_EQ(ui.fake.messages[0].caption, "");
    EXPECT_TRUE(linkMessages.empty());
    EXPECT_TRUE(host.refreshes.empty());
    sim->clearFaults();

    // MTP chips: nothing written, the values read again.
    project.device.isMtp = true;
    sim->clearJournal();
    ASSERT_TRUE(type(list, 0, CWatchWnd::kDValue, "1"));
    EXPECT_EQ(host.refreshes, std::vector<unsigned>{0x103});
    for (const std::string& r : requests()) EXPECT_EQ(r[0], 'R') << r;
}

TEST_F(DebugWindowsTest, WatchExpressionsAreTypedReplacedAndDeleted) {
    makeWatch();
    host.onRefresh = [this](unsigned mask) {
        if (mask & kListRefreshWatch) watch->OnRefresh();
    };
    watch->OnRefresh();
    CMyListCtrl* list = watch->list();
    ASSERT_EQ(list->rowCount(), 1);
    // Typed into the empty row (its "XValue" too), then the pages are refreshed.
    ASSERT_TRUE(type(list, 0, CWatchWnd::kName, "ch"));
    ASSERT_TRUE(waitUntil([&] { return !host.refreshes.empty(); }));
    EXPECT_EQ(host.refreshes, std::vector<unsigned>{0x103});
    // After ch is added, row 1 is the empty row; typing in its XValue cell adds "0x21" as a name.
    ASSERT_TRUE(type(list, 1, CWatchWnd::kXValue, "0x21"));
    ASSERT_TRUE(waitUntil([&] { return list->rowCount() == 3; }));
    EXPECT_EQ(page0(), (std::vector<WatchEntry>{{"ch", 0}, {"0x21", 0}}));
    // Unknown names, code symbols and indexes past the end are refused; the cell keeps its text.
    for (const char* bad : {"nosuch", "counts[5]"}) {
        ASSERT_TRUE(type(list, 0, CWatchWnd::kName, bad));
        EXPECT_EQ(list->CellText(0, CWatchWnd::kName), "ch");
    }
    // counts[4] is the last of the five elements, so it is accepted where counts[5] was refused.
    ASSERT_TRUE(type(list, 0, CWatchWnd::kName, "counts[4]"));
    EXPECT_EQ(page0()[0].name, "counts[4]");
    // "Type" never opens an editor.
    list->m_pEditCell = nullptr;
    click(list, 0, CWatchWnd::kType);
    EXPECT_EQ(editor(list), nullptr);
    // An emptied name and the Delete key take the row and its entry away.
    ASSERT_TRUE(waitUntil([&] { return list->CellText(0, CWatchWnd::kType) == "int"; }));
    ASSERT_TRUE(type(list, 0, CWatchWnd::kName, ""));
    EXPECT_EQ(page0(), (std::vector<WatchEntry>{{"0x21", 0}}));
    list->setFocus();
    list->selectRow(0);
    host.refreshes.clear();
    // Delete on a selected row removes its entry and requests only 0x100.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(page0().empty());
    EXPECT_EQ(host.refreshes, std::vector<unsigned>{0x100});
    // ClearPage leaves the empty row alone.
    watchOn({"ch", "0x20"});
    watch->OnRefresh();
    // Two entries are cleared from the page; the list keeps a single row, the empty one.
    watch->ClearPage();
    EXPECT_TRUE(page0().empty());
    EXPECT_EQ(list->rowCount(), 1);
}

TEST_F(DebugWindowsTest, SfrTextsAfterFillRefreshAndEdits) {
    regs = show(new CRegisterWnd(host, " Reg "));
    RegisterGroup& group = project.device.registerGroups[0];
    group.registers[0].value = 0x0123;
    group.registers[1].value = 0x18;
    regs->FillRegisters(group.registers);
    CMyListCtrl* list = regs->list();
    ASSERT_EQ(list->rowCount(), 4);
    // After FillRegisters, the PC hex cell shows "23" while the binary cell shows all 16 bits of
    // 0x0123. 0x8002 shows as "  0002  " and 0x1F86 as "  0F86  ".
    EXPECT_EQ(row(list, 0), (QStringList{"  0002  ", "PC", "23", "0000000100100011"}));
    EXPECT_EQ(row(list, 3), (QStringList{"  0F86  ", "WIDE", "00", "0000000000000"}));

    sim->poke(0x8002, {0x55, 0x01});
    sim->poke(0x8003, {0xA5, 0});
    sim->poke(0x8004, {0xF5, 0});
    sim->poke(0x1F86, {0x23, 0x01});
    regs->OnRefresh();
    // After a read, PC shows four hex digits and "-" for binary. OPT's 0xF5 is cut to its 5 bits
    // (0x15, "10101"), and WIDE's 0x0123 shows 13 bits.
    EXPECT_EQ(row(list, 0), (QStringList{"  0002  ", "PC", "0155", "-"}));
    EXPECT_EQ(row(list, 1), (QStringList{"  0003  ", "STATUS", "A5", "10100101"}));
    EXPECT_EQ(row(list, 2), (QStringList{"  0004  ", "OPT", "15", "10101"}));
    EXPECT_EQ(row(list, 3), (QStringList{"  0F86  ", "WIDE", "0123", "0000100100011"}));

    // Typed values go into the register list only; nothing reaches the emulator.
    sim->clearJournal();
    // Hex is accepted without a prefix and shown in upper case. The register list is updated and a
    // reload requested, but the emulator gets no request.
    ASSERT_TRUE(type(list, 1, CRegisterWnd::kHex, "1f"));
    EXPECT_EQ(group.registers[1].value, 0x1Fu);
    EXPECT_EQ(list->CellText(1, CRegisterWnd::kHex), "1F");
    ASSERT_TRUE(type(list, 2, CRegisterWnd::kBin, "101"));
    EXPECT_EQ(group.registers[2].value, 0x05u);
    // These texts leave STATUS at 0x1F, and only the two accepted edits before them requested
    // reloads.
    for (const char* ignored : {"1", "123", "0x1F"}) {
        ASSERT_TRUE(type(list, 1, CRegisterWnd::kHex, ignored));
        EXPECT_EQ(group.registers[1].value, 0x1Fu) << ignored;
    }
    EXPECT_EQ(host.reloads, 2);
    EXPECT_TRUE(requests().empty());
    // "SFR Name" opens no editor; an edited "Address" refreshes the value windows.
    list->m_pEditCell = nullptr;
    click(list, 1, CRegisterWnd::kName);
    EXPECT_EQ(editor(list), nullptr);
    host.refreshes.clear();
    // An Address edit keeps its text but asks the value windows to refresh with 0x103.
    ASSERT_TRUE(type(list, 1, CRegisterWnd::kAddress, "x"));
    EXPECT_EQ(host.refreshes, std::vector<unsigned>{0x103});
    EXPECT_EQ(list->CellText(1, CRegisterWnd::kAddress), "  0003  ");
    // A failed read keeps the values; the engine has said why.
    sim->addFault({sim::EmuFault::NoReply, sim::op::MemoryRead, -1, {}});
    regs->OnRefresh();
    EXPECT_EQ(list->CellText(3, CRegisterWnd::kHex), "23");
    EXPECT_EQ(linkMessages, std::vector<std::string>{"Read SFR Error!"});
}

TEST_F(DebugWindowsTest, StackShowsTheLevelsRead) {
    stack = show(new CStackWnd(host, " Auto "));
    stack->FillStack();
    CMyListCtrl* list = stack->list();
    ASSERT_EQ(list->rowCount(), 6);
    // Six rows for six levels, each showing 0000 before any read.
    EXPECT_EQ(row(list, 0), (QStringList{"  0  ", "0000"}));
    EXPECT_EQ(row(list, 5), (QStringList{"  5  ", "0000"}));
    for (uint16_t level = 0; level < 8; ++level)
        sim->poke(uint16_t(kStack + level), {uint8_t(0x10 + level), 0x02});
    sim->clearJournal();
    stack->OnRefresh();
    EXPECT_EQ(row(list, 0), (QStringList{"  0  ", "0210"}));
    EXPECT_EQ(row(list, 5), (QStringList{"  5  ", "0215"}));
    EXPECT_EQ(requests(), std::vector<std::string>{"R 9030"});
    // A deeper stack than the window holds: eight levels.
    project.device.stackSize = 12;
    stack->OnRefresh();
    ASSERT_EQ(list->rowCount(), 8);
    EXPECT_EQ(row(list, 7), (QStringList{"  7  ", "0217"}));
    // The list is a view only.
    list->m_pEditCell = nullptr;
    click(list, 1, 1);
    EXPECT_EQ(editor(list), nullptr);
    list->selectRow(1);
    // Delete changes nothing in this list.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->rowCount(), 8);
}

TEST_F(DebugWindowsTest, WhileRunningNothingIsReadAndNoValueEditorOpens) {
    makeWatch();
    regs = show(new CRegisterWnd(host, " Reg "));
    stack = show(new CStackWnd(host, " Auto "));
    regs->FillRegisters(project.device.registerGroups[0].registers);
    stack->FillStack();
    setData(0x40, {0x42});
    watchOn({"ch"});
    watch->OnRefresh();
    // The target now runs. Changing RAM and the entry's name afterwards shows that nothing is
    // read: the name cell shows "ch " while the values stay 0x42 from the stopped read.
    host.running = true;
    setData(0x40, {0x43});
    page0()[0].name = "ch ";
    sim->clearJournal();
    watch->OnRefresh();
    regs->OnRefresh();
    stack->OnRefresh();
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(row(watch->list(), 0), (QStringList{"ch ", "0x42 ", "66 ", "unsigned  char"}));
    for (int c : {CWatchWnd::kXValue, CWatchWnd::kDValue}) {
        watch->list()->m_pEditCell = nullptr;
        click(watch->list(), 0, c);
        EXPECT_EQ(editor(watch->list()), nullptr) << c;
    }
    for (int c : {CRegisterWnd::kHex, CRegisterWnd::kBin}) {
        regs->list()->m_pEditCell = nullptr;
        click(regs->list(), 1, c);
        EXPECT_EQ(editor(regs->list()), nullptr) << c;
    }
    // Names and addresses stay editable.
    EXPECT_TRUE(type(watch->list(), 0, CWatchWnd::kName, "ch"));
    EXPECT_TRUE(type(regs->list(), 1, CRegisterWnd::kAddress, "y"));
    EXPECT_TRUE(requests().empty());
}

TEST_F(DebugWindowsTest, ColoursAndFirstColumnWidthsFromTheProfile) {
    // Widths are stored under the window's name with the key "Column1". The stack has none stored,
    // so its first column gets 100.
    profile.writeInt("Watch2", "Column1", 150);
    profile.writeInt(" Reg ", "Column1", 77);
    watch = show(new CWatchWnd(host, "Watch2"));
    regs = show(new CRegisterWnd(host, " Reg "));
    stack = show(new CStackWnd(host, " Auto "));
    EXPECT_EQ(watch->list()->columnWidth(0), 150);
    EXPECT_EQ(regs->list()->columnWidth(0), 77);
    EXPECT_EQ(stack->list()->columnWidth(0), 100);
    EXPECT_EQ(watch->list()->objectName(), "137");
    EXPECT_EQ(watch->list()->model()->headerData(1, Qt::Horizontal).toString(), "XValue");
    EXPECT_EQ(watch->list()->palette().color(QPalette::Base), colorFromColorRef(kBackground));
    EXPECT_EQ(regs->list()->palette().color(QPalette::Text), QColor(Qt::black));
    // The layouts on a resize.
    regs->resize(377, 200);
    QApplication::processEvents();
    // The other columns share what the first leaves: (377 - 77) / 3 = 100 for the hex column, and
    // 300 - 100 = 200 for the stack's value column.
    EXPECT_EQ(regs->list()->columnWidth(CRegisterWnd::kHex), (377 - 77) / 3);
    stack->resize(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(stack->list()->columnWidth(1), 200);
    watch->list()->setColumnWidth(0, 123);
    stack->list()->setColumnWidth(0, 61);
    // Deleting the windows writes their current first-column widths back to the profile, which the
    // getInt calls then read.
    delete watch;
    delete stack;
    watch = nullptr;
    stack = nullptr;
    EXPECT_EQ(profile.getInt("Watch2", "Column1", 0), 123);
    EXPECT_EQ(profile.getInt(" Auto ", "Column1", 0), 61);
}


TEST_F(DebugWindowsTest, AClickOnAWatchTabRefreshesUnlessTheTargetRuns) {
    CWatchTabCtrl tabs(host, nullptr);
    ASSERT_TRUE(tabs.Create(0, QRect(0, 0, 400, 200), nullptr, 309));
    for (const char* title : {"Watch1", "Watch2"}) tabs.AddPage(new QWidget, title);
    tabs.resize(400, 200);
    tabs.show();
    tabs.AutoSize();
    tabs.SetActivePage(0);
    const QPoint second = tabs.GetPageItem(1)->rcTab.center();
    // Switching to another tab while stopped requests the 0x100 refresh once. The second click
    // changes the page while running and adds no request.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, second);
    EXPECT_EQ(tabs.GetActivePage(), 1);
    EXPECT_EQ(host.refreshes, std::vector<unsigned>{0x100});
    host.running = true;
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.GetPageItem(0)->rcTab.center());
    EXPECT_EQ(tabs.GetActivePage(), 0);
    EXPECT_EQ(host.refreshes.size(), 1u);
    // Pages are deleted from the last index down; the tab control itself is on the stack.
    for (int i = tabs.GetPageCount() - 1; i >= 0; --i) delete tabs.GetPageItem(i)->pWnd.data();
}

// The fewest requests of at most `perRead` locations that read every asked
// location and nothing else but general-purpose RAM, counted over every way
// of cutting the asked locations into requests.
long fewestRequests(const std::set<uint32_t>& asked, uint32_t perRead, const CDeviceInfo& device) {
    const std::vector<uint32_t> a(asked.begin(), asked.end());
    std::vector<long> best(a.size() + 1, LONG_MAX);
    best[0] = 0;
    for (size_t i = 1; i <= a.size(); ++i) {
        // a[j] .. a[i - 1] in one request.
        for (size_t j = i; j-- > 0;) {
            // Sorted input keeps this unsigned difference from wrapping; growing further left only
            // widens the span.
            if (a[i - 1] - a[j] >= perRead) break;
            if (j + 1 < i) {
                bool ram = true;
                // Only the new gap between a[j] and a[j + 1] needs checking, since gaps to its
                // right were checked on earlier steps; one location outside general-purpose RAM
                // ends any further growth.
                for (uint32_t at = a[j] + 1; at < a[j + 1]; ++at) ram = ram && IsGeneralPurposeRam(device, at);
                if (!ram) break;
            }
            best[i] = std::min(best[i], best[j] + 1);
        }
    }
    return best.back();
}

class RefreshReadsTest : public DebugWindowsTest {
protected:
    // One bit per window so refresh and asked take any mix of windows; kShowEvery sets all seven.
    enum Window : unsigned {
        kShowWatch = 1, kShowSfr = 2, kShowStack = 4, kShowData = 8, kShowCode = 16, kShowDisassembly = 32, kShowEeprom = 64, kShowEvery = 127
    };
    void SetUp() override {
        DebugWindowsTest::SetUp();
        // General-purpose RAM from 0x20 on, as the 14-bit devices describe it.
        project.device.bankStart[0] = 0x20;
        project.device.bankEnd[0] = 0x7F;
        project.device.romSize = 256;
        makeWatch();
        regs = show(new CRegisterWnd(host, " Reg "));
        stack = show(new CStackWnd(host, " Auto "));
        regs->FillRegisters(project.device.registerGroups[0].registers);
        stack->FillStack();
        code.SetMemoryArea(CIDEMemory::kCode, 0, project.device.romSize, 16);
        data.SetMemoryArea(CIDEMemory::kData, 0, project.device.ramSize, 8);
        eeprom.SetMemoryArea(CIDEMemory::kEeprom, 0, project.device.eepromSize, 8);
        for (QWidget* w : std::initializer_list<QWidget*>{&code, &data, &eeprom, &disassembly}) {
            w->resize(420, 180);
            w->show();
        }
        // refresh and asked use the disassembly's visible rows and the data page's row count, so
        // both must be laid out before any case runs.
        ASSERT_TRUE(waitUntil([&] { return disassembly.visibleRows() > 4 && data.m_nRows > 1; }));
        // pair ends at 0x7F, the last RAM location.
        addSymbol("pair", 0x7E, 2, 1);
        watchOn({"0x21", "counts", "0x45", "0x4A", "pair"});
    }
    // The frame's fan-out over the windows shown, read together.
    void refresh(unsigned shown) {
        // The windows' OnRefresh calls run inside one RefreshScope; the test below expects each
        // location to be read once across all of them.
        DebugListHost::RefreshScope together(host);
        if (shown & kShowSfr) regs->OnRefresh();
        if (shown & kShowCode) code.OnRefresh(0);
        if (shown & kShowData) data.OnRefresh(0);
        if (shown & kShowEeprom) eeprom.OnRefresh(1);
        if (shown & kShowStack) stack->OnRefresh();
        if (shown & kShowWatch) watch->OnRefresh();
        if (shown & kShowDisassembly) disassembly.OnRefresh(0, 1);
    }
    // The locations each window shown must read to display its values.
    std::set<uint32_t> asked(unsigned shown) {
        std::set<uint32_t> out;
        auto add = [&](uint32_t from, uint32_t count) {
            for (uint32_t k = 0; k < count; ++k) out.insert(from + k);
        };
        if (shown & kShowWatch) {
            add(kRam + 0x21, 1);
            add(kRam + 0x30, 10);
            add(kRam + 0x45, 1);
            add(kRam + 0x4A, 1);
            add(kRam + 0x7E, 2);
        }
        if (shown & kShowSfr)
            for (uint32_t at : {0x8002u, 0x8003u, 0x8004u, 0x1F86u}) add(at, 1);
        if (shown & kShowStack) add(kStack, 6);
        if (shown & kShowData)
            add(kRam + uint32_t(data.m_nTopIndex),
                std::min(uint32_t(data.m_nRows * data.m_nCellsPerRow), project.device.ramSize - uint32_t(data.m_nTopIndex)));
        if (shown & kShowCode) add(project.device.romStart, project.device.romSize);
        if (shown & kShowDisassembly) add(uint32_t(disassembly.topLine()), uint32_t(disassembly.visibleRows()));
        return out;
    }
    // Each location every read request took, as often as it was taken.
    std::multiset<uint32_t> read() {
        std::multiset<uint32_t> out;
        for (const auto& e : sim->journal()) {
            if (e.bytes[1] != sim::op::MemoryRead) continue;
            // Byte 4 is the request's byte count, so a count of 48 means 24 two-byte locations
            // starting at the address in bytes 2 and 3.
            const uint32_t from = e.bytes[2] | e.bytes[3] << 8;
            EXPECT_EQ(e.bytes[4] % 2, 0);
            for (uint32_t k = 0; k < e.bytes[4] / 2u; ++k) out.insert(from + k);
        }
        return out;
    }

    CIDEMemory code{host}, data{host}, eeprom{host};
    CIDEDisWnd disassembly{host, 0};
};

TEST_F(RefreshReadsTest, WindowsRefreshedTogetherReadWhatTheyShowOnceAndNoRegisterNobodyAskedFor) {
    struct Case {
        unsigned shown;
        long requests;   // -1: the fewest there are
    };
    const Case cases[] = {
        {kShowWatch, 4},
        {kShowSfr, 2},
        {kShowStack, 1},
        {kShowWatch | kShowSfr | kShowStack, 7},
        {kShowEeprom, 0},
        {kShowData, -1},
        {kShowData | kShowWatch | kShowSfr, -1},
        {kShowCode | kShowDisassembly, -1},
        {kShowDisassembly | kShowSfr, -1},
        {kShowEvery, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        code.SetDataValid(1);
        sim->clearJournal();
        refresh(c.shown);
        const std::set<uint32_t> wanted = asked(c.shown);
        const std::multiset<uint32_t> taken = read();
        // Every location asked for is read exactly once. Nothing is read twice, and anything read
        // beyond what was asked must be general-purpose RAM.
        for (uint32_t at : wanted) EXPECT_EQ(taken.count(at), 1u) << std::hex << at;
        for (uint32_t at : std::set<uint32_t>(taken.begin(), taken.end())) {
            EXPECT_EQ(taken.count(at), 1u) << std::hex << at;
            EXPECT_TRUE(wanted.count(at) || IsGeneralPurposeRam(project.device, at)) << std::hex << at;
        }
        // RCREG at 0x8048 is read only when a window asks for it, never as filler inside a RAM
        // block.
        EXPECT_EQ(taken.count(0x8048), wanted.count(0x8048));   // the register of the other group
        const long fewest = fewestRequests(wanted, engine.LocationsPerRead(), project.device);
        // Fixed counts are checked against their numbers: watch takes 0x21 to 0x38, then 0x39 to
        // 0x45, then 0x4A past RCREG, then pair, which is 4. The request count must also equal the
        // computed fewest.
        EXPECT_EQ(long(sim->journal().size()), c.requests < 0 ? fewest : c.requests);
        EXPECT_EQ(long(sim->journal().size()), fewest);
    }
    EXPECT_TRUE(linkMessages.empty());
}

TEST_F(RefreshReadsTest, EveryWindowShowsWhatTheOneReadTookAndAFailedReadSaysEachTextOnce) {
    // Location 0x8003 is both STATUS and RAM byte 3, so one read must give the register window
    // "42" and the data page 0x42.
    sim->poke(uint16_t(kRam + 0x21), {0x5A, 0});
    sim->poke(0x8003, {0x42, 0});
    sim->poke(kStack + 1, {0x34, 0x12});
    sim->poke(1, {0xFF, 0x3F});
    refresh(kShowEvery);
    EXPECT_EQ(row(watch->list(), 0), (QStringList{"0x21", "0x5a", "90", ""}));
    EXPECT_EQ(regs->list()->CellText(1, CRegisterWnd::kHex), "42");
    EXPECT_EQ(stack->list()->CellText(1, 1), "1234");
    EXPECT_EQ(data.m_pData[3], 0x42u);
    EXPECT_EQ(code.m_pData[1], 0x3FFFu);
    // The code page took its words from the shared read, with no reload still pending.
    EXPECT_FALSE(code.reloadPending());

    // One read for all: when it fails, the SFR and stack windows each say so
    // once and keep what they showed; the memory pages keep their cells.
    sim->addFault({sim::EmuFault::NoReply, sim::op::MemoryRead, -1, {}});
    sim->poke(0x8003, {0x43, 0});
    refresh(kShowEvery);
    EXPECT_EQ(linkMessages, (std::vector<std::string>{"Read SFR Error!", "Read Stack Error!"}));
    EXPECT_EQ(regs->list()->CellText(1, CRegisterWnd::kHex), "42");
    EXPECT_EQ(stack->list()->CellText(1, 1), "1234");
    EXPECT_EQ(data.m_pData[3], 0x42u);
    sim->clearFaults();
}

}  // namespace
}  // namespace quenlor::ide::test
