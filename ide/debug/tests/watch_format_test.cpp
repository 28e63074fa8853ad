// The watch pages' texts and edits without a window: value types, the 24-bit
// float, where expressions point, and the bytes an edit writes or its refusal.
#include <gtest/gtest.h>

#include "ide/debug/watch_format.h"
#include "ide/model/project.h"

namespace quenlor::ide {
namespace {

// The same sign bit that TypeLettersToCode sets for signed types; it is combined here with the low
// type code.
constexpr uint8_t kSigned = 0x80;

TEST(WatchValueType, TypeSignednessAndBytesGiveTheTexts) {
    struct Case {
        uint8_t typeCode;
        std::vector<uint8_t> bytes;
        const char* name;
        const char* xvalue;
        const char* dvalue;
    };
    // Bytes are little-endian, and each element of the type's size gets its own text plus a space.
    // Four bytes of int are two elements: 0xFFFE is -2 and 0x0005 is 5. Float and double both take
    // three bytes, the upper three of an IEEE single, so 0x3F8000 is 1.0 and 0xC12000 is -10.0.
    // Type 8 and type 0x0B are unsigned and show their byte as 128 and 1.
    const Case cases[] = {
        {1 | kSigned, {0xFF}, "char", "0xff ", "-1 "},
        {1, {0xFF}, "unsigned  char", "0xff ", "255 "},
        {3 | kSigned, {0xFE, 0xFF, 0x05, 0x00}, "int", "0xfffe 0x05 ", "-2 5 "},
        {3, {0xFE, 0xFF}, "unsigned  int", "0xfffe ", "65534 "},
        {2 | kSigned, {0x00, 0x80}, "short", "0x8000 ", "-32768 "},
        {4 | kSigned, {0xFF, 0xFF, 0xFF, 0xFF}, "long", "0xffffffff ", "-1 "},
        {4, {0x78, 0x56, 0x34, 0x12}, "unsigned  long", "0x12345678 ", "305419896 "},
        {5 | kSigned, {0x00, 0x80, 0x3F}, "float", "0x3f8000 ", "1.000 "},
        {6 | kSigned, {0x00, 0x20, 0xC1}, "double", "0xc12000 ", "-10.000 "},
        {0 | kSigned, {0x07}, "unknown", "0x07 ", "7 "},
        {8, {0x80}, "unsigned  struct", "0x80 ", "128 "},
        {0x0B, {0x01}, "unsigned  unknown", "0x01 ", "1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchTarget target;
        target.kind = WatchTarget::Kind::Symbol;
        target.type = CWatchValueType(c.typeCode);
        // The count is in bytes, not elements.
        target.count = uint32_t(c.bytes.size());
        EXPECT_EQ(target.type.TypeName(), c.name);
        const WatchTexts texts = FormatWatchValue(target, c.bytes);
        EXPECT_EQ(texts.xvalue, c.xvalue);
        EXPECT_EQ(texts.dvalue, c.dvalue);
    }
    // A bit shows its byte and the bit; an address row one plain byte.
    WatchTarget bit;
    bit.kind = WatchTarget::Kind::Symbol;
    // Type 7 is a bit. Bit 3 of 0x08 is set, so it shows "1", and 0xF7 clears it, so it shows "0".
    // A default target is an address row, and its texts have no trailing space.
    bit.type = CWatchValueType(7);
    bit.bit = 3;
    EXPECT_EQ(FormatWatchValue(bit, {0x08}).xvalue, "0x08 ");
    EXPECT_EQ(FormatWatchValue(bit, {0x08}).dvalue, "1");
    EXPECT_EQ(FormatWatchValue(bit, {0xF7}).dvalue, "0");
    WatchTarget byte;
    EXPECT_EQ(FormatWatchValue(byte, {0xFF}).xvalue, "0xff");
    EXPECT_EQ(FormatWatchValue(byte, {0xFF}).dvalue, "255");
    // Each type's size in bytes: int is 2, the 24-bit double is 3 and a bit occupies 1.
    EXPECT_EQ(CWatchValueType(3).Size(), 2);
    EXPECT_EQ(CWatchValueType(6).Size(), 3);
    EXPECT_EQ(CWatchValueType(7).Size(), 1);
}

TEST(WatchValueType, Float24BothWays) {
    EXPECT_EQ(Float24ToText(0x3F8000), "1.000 ");
    EXPECT_EQ(Float24ToText(0xC04000), "-3.000 ");
    EXPECT_EQ(Float24ToText(0x3EAAAA), "0.333 ");
    // Text is parsed as a single and its top three bytes are kept. For 0.1 the single is
    // 0x3DCCCCCD, which gives 0x3DCCCC with the last byte dropped, not rounded up. Texts show
    // three decimals and a trailing space.
    EXPECT_EQ(TextToFloat24("1"), 0x3F8000u);
    EXPECT_EQ(TextToFloat24(" -3.0 "), 0xC04000u);
    EXPECT_EQ(TextToFloat24("0.5"), 0x3F0000u);
    // Byte 0 of the single is dropped, not rounded.
    EXPECT_EQ(TextToFloat24("0.1"), 0x3DCCCCu);
    for (const char* bad : {"", "x", "1.5e", "1,5", "inf"}) EXPECT_FALSE(TextToFloat24(bad)) << bad;
    // These values survive text and back exactly, as the three decimals hold them.
    for (uint32_t bits : {0x3F8000u, 0x40C000u, 0xBF2000u}) {
        const std::string text = Float24ToText(bits);
        EXPECT_EQ(TextToFloat24(text), bits) << text;
    }
}

class WatchTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        project.device.hasCFiles = true;
        // The arguments are name, memory class, address, size in bytes, type code and bit. "code"
        // is in memory class 0, which the accept check refuses, while the others are in class 2.
        add("flag", 2, 0x21, 1, 7, 5);
        add("counts", 2, 0x30, 10, 3 | kSigned);
        add("ch", 2, 0x40, 1, 1 | kSigned);
        add("code", 0, 0x50, 2, 3);
        add("label", 2, 0x60, 0, 0);
        add("speed", 2, 0x70, 3, 5 | kSigned);
    }
    void add(const char* name, uint8_t memoryClass, uint32_t address, uint32_t size, uint8_t type, uint32_t bit = 0) {
        SymbolInfo s;
        s.name = name;
        s.memoryClass = memoryClass;
        s.address = address;
        s.size = size;
        s.typeCode = type;
        s.bit = bit;
        project.symbols.push_back(s);
    }
    CProject project;
};

TEST_F(WatchTargetTest, ExpressionsPointAtTheirBytesAndIndexesStayInside) {
    struct Case {
        const char* text;
        bool resolved;
        WatchTarget::Kind kind = WatchTarget::Kind::Byte;
        uint32_t address = 0;
        uint32_t count = 1;
    };
    // An index moves by the element size: counts[3] is 0x30+3*2 = 0x36, two bytes. The ten bytes
    // end at 0x39, so counts[5] at 0x3A is refused, as is ch[1] past its single byte.
    const Case cases[] = {
        {"counts", true, WatchTarget::Kind::Symbol, 0x30, 10},   // five ints
        {"counts[3]", true, WatchTarget::Kind::Symbol, 0x36, 2},
        {"counts[4]", true, WatchTarget::Kind::Symbol, 0x38, 2},
        {"counts[5]", false},   // the sixth int would lie past the array
        {"counts[99999]", false},
        {"ch[1]", false},
        {"flag", true, WatchTarget::Kind::Symbol, 0x21, 1},
        {"label", true, WatchTarget::Kind::Byte, 0x60, 1},   // size 0: one byte
        {"0x20", true, WatchTarget::Kind::Byte, 0x20, 1},
        {"0X1f", true, WatchTarget::Kind::Byte, 0x1F, 1},
        {"nosuch", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = ResolveWatchExpression(project, c.text);
        ASSERT_EQ(t.has_value(), c.resolved);
        if (!t) continue;
        EXPECT_EQ(t->kind, c.kind);
        EXPECT_EQ(t->address, c.address);
        EXPECT_EQ(t->count, c.count);
    }
    // Element sizes of 0 become 1 for the symbol's bytes.
    EXPECT_EQ(project.FindSymbol("counts")->elementSizes[9], 1u);
    // Index 10 lies just past the ten bytes of counts and keeps 0.
    EXPECT_EQ(project.FindSymbol("counts")->elementSizes[10], 0u);

    // New expressions: data symbols (indexes inside) and anything with "0x".
    for (const char* good : {"counts", "counts[4]", "ch", "0x20", "a0x"})
        EXPECT_TRUE(AcceptWatchExpression(project, good)) << good;
    for (const char* bad : {"code", "nosuch", "counts[5]", "ch[1]"})
        EXPECT_FALSE(AcceptWatchExpression(project, bad)) << bad;
    // This check is stricter than acceptance: "a0x" is accepted as an expression, but "a0x20" is
    // not an address. The text needs hex digits after "0x", and surrounding spaces are allowed.
    EXPECT_TRUE(IsAddressExpression(" 0x2F "));
    EXPECT_FALSE(IsAddressExpression("0x"));
    EXPECT_FALSE(IsAddressExpression("0x2G"));
    EXPECT_FALSE(IsAddressExpression("a0x20"));
}

TEST(WatchEdit, AddressRowTextsGiveOneByteOrRefusal) {
    struct Case {
        const char* text;
        std::optional<uint8_t> byte;
    };
    // A value is either "0x"/"0X" and hex or plain decimal, from 0 to 255, with surrounding spaces
    // trimmed. Anything larger is refused rather than cut to a byte.
    const Case cases[] = {
        {"0x1F", 0x1F}, {"0x1f", 0x1F}, {" 0XFF ", 0xFF}, {"100", 100}, {"255", 255}, {"0", 0},
        {"1234", std::nullopt},   // above a byte: never cut
        {"300", std::nullopt},    {"0x123", std::nullopt},
        {"1F", std::nullopt},     // not decimal: never read as 1
        {"0x", std::nullopt},     {"-1", std::nullopt}, {"", std::nullopt}, {"12 3", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseAddressRowValue(c.text), c.byte) << c.text;
}

TEST_F(WatchTargetTest, SymbolEditsGiveTheBytesTypedOrRefusal) {
    const auto counts = ResolveWatchExpression(project, "counts");
    const auto third = ResolveWatchExpression(project, "counts[2]");
    const auto ch = ResolveWatchExpression(project, "ch");
    const auto speed = ResolveWatchExpression(project, "speed");
    ASSERT_TRUE(counts && third && ch && speed);
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const WatchTarget& target;
        const char* text;
        bool hex;
        std::optional<Bytes> bytes;
    };
    // Typed values fill elements from the first one; any values past the count are dropped, so
    // seven values write only five ints. In hex mode "0x1234" and "ff" both count as hex. Ints
    // take -32768..65535, so 300 gives 2C 01 while 70000 and -32769 are refused. Chars take
    // -128..255. The float 1.0 gives 0x3F8000 stored low byte first.
    const Case cases[] = {
        // Only the elements typed: the rest of the array stays.
        {*counts, "1 -2", false, Bytes{0x01, 0x00, 0xFE, 0xFF}},
        {*counts, "1 2 3 4 5 6 7", false, Bytes{1, 0, 2, 0, 3, 0, 4, 0, 5, 0}},
        {*counts, "0x1234 ff", true, Bytes{0x34, 0x12, 0xFF, 0x00}},
        {*third, "300 400", false, Bytes{0x2C, 0x01}},   // one element
        {*counts, "70000", false, std::nullopt},
        {*counts, "-32769", false, std::nullopt},
        {*counts, "1 x", false, std::nullopt},
        {*counts, "   ", false, std::nullopt},
        {*ch, "-128", false, Bytes{0x80}},
        {*ch, "255", false, Bytes{0xFF}},
        {*ch, "256", false, std::nullopt},
        {*ch, "1F", true, Bytes{0x1F}},
        {*ch, "1F", false, std::nullopt},
        {*speed, "1.0", false, Bytes{0x00, 0x80, 0x3F}},
        {*speed, "one", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EncodeWatchEdit(c.target, c.text, c.hex), c.bytes);
    }

    // A bit replaces its own bit of the byte last read; other values are refused.
    auto flag = ResolveWatchExpression(project, "flag");
    ASSERT_TRUE(flag);
    // flag is bit 5. 0xC3 with bit 5 set gives 0xE3, and 0xFF with it cleared gives 0xDF. Only 0
    // and 1 are accepted, and the byte read last is changed through the target's pointer to the
    // project symbol.
    flag->symbol->lastRawByte = 0xC3;
    EXPECT_EQ(EncodeWatchEdit(*flag, "1", false), (Bytes{0xE3}));
    flag->symbol->lastRawByte = 0xFF;
    EXPECT_EQ(EncodeWatchEdit(*flag, "0", true), (Bytes{0xDF}));
    EXPECT_EQ(EncodeWatchEdit(*flag, "2", false), std::nullopt);
}

}  // namespace
}  // namespace quenlor::ide
