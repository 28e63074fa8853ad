/*
 * Holds an INI file as a list of lines, each with its decoded text, its line end and, while
 * unedited, the exact bytes read, so that toBytes writes untouched lines back unchanged. fromBytes
 * picks the encoding from a byte-order mark or UTF-8 validity and splits lines in that encoding.
 * classify flags each line as a header or a key, so findSection and findKey parse only flagged
 * lines. Edits check storability first, and each insertion goes through endLine so that the line
 * before it has a line end.
 */
#include "ini_document.h"

#include "file_io.h"
#include "string_util.h"

namespace quenlor {

uint32_t parseProfileInt(std::string_view text, uint32_t defaultValue) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    // Only blank text gives the default; a lone "-" reads no digits and gives 0.
    if (i == text.size()) return defaultValue;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    // A prefix needs two characters, so "0" alone stays decimal; "0x" with no digits after it
    // gives 0.
    if (i + 1 < text.size() && text[i] == '0') {
        const char p = text[i + 1];
        if (p == 'x' || p == 'X') base = 16;
        else if (p == 'o' || p == 'O') base = 8;
        else if (p == 'b' || p == 'B') base = 2;
        if (base != 10) i += 2;
    }
    uint32_t result = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        // Letters run on to 35 so that any letter is read as a digit and then stopped by the base
        // check: "0x1g" gives 1 because 'g' is 16.
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'z') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'Z') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        if (digit >= base) break;
        result = result * base + digit;  // wraps modulo 2^32, as the Windows call does
    }
    // Negation is modulo 2^32, so "-1" gives 4294967295.
    return negative ? static_cast<uint32_t>(0u - result) : result;
}

namespace {

enum class LineKind { Other, Section, Key };

struct Parsed {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // raw value (after '=')
};

Parsed parseLine(std::string_view line) {
    Parsed p;
    const std::string_view t = trimView(line);
    // Blank lines and ';' comments are neither keys nor headers.
    if (t.empty() || t.front() == ';') return p;
    if (t.front() == '[') {
        const auto close = t.find(']');
        p.kind = LineKind::Section;
        // A header without ']' takes the rest of the line as its name, and text after the first
        // ']' is ignored: "[a] x" names "a".
        p.name = trimView(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return p;
    }
    // Only the first '=' splits, so "a=b=c" is key "a" with value "b=c".
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = LineKind::Key;
    p.name = trimView(t.substr(0, eq));
    p.value = t.substr(eq + 1);
    return p;
}

std::string cleanValue(std::string_view raw) {
    std::string_view v = trimView(raw);
    // One matching pair of quotes is removed: 'x' gives x, while "x' and a lone quote character
    // stay as they are.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

}  // namespace

// The flags must be refreshed whenever a line's text changes, or lookups will skip or misread that
// line.
void IniDocument::classify(Line& line) {
    const LineKind kind = parseLine(line.text).kind;
    line.section = kind == LineKind::Section;
    line.key = kind == LineKind::Key;
}

namespace {

bool isUtf16(TextEncoding e) { return e == TextEncoding::Utf16LeBom; }

std::string_view bomOf(TextEncoding e) {
    if (e == TextEncoding::Utf8Bom) return "\xEF\xBB\xBF";
    if (e == TextEncoding::Utf16LeBom) return "\xFF\xFE";
    return {};
}

// Where the line starting at `from` ends, its '\n' included: a byte for the
// byte encodings (no GBK byte after the first of a character is '\n'), an
// aligned code unit for UTF-16.
size_t lineEndAfter(std::string_view body, size_t from, bool utf16) {
    if (!utf16) {
        const size_t nl = body.find('\n', from);
        return nl == std::string_view::npos ? body.size() : nl + 1;
    }
    // Only even offsets are checked, so a 0x0A byte inside another code unit never ends a line.
    for (size_t i = from; i + 1 < body.size(); i += 2)
        if (body[i] == '\n' && body[i + 1] == '\0') return i + 2;
    return body.size();
}

}  // namespace

IniDocument IniDocument::fromText(std::string_view text) {
    IniDocument doc;
    for (size_t pos = 0; pos < text.size();) {
        // Only '\n' splits lines here, so a '\r' is part of a line end only when it comes right
        // before '\n' or ends the last line.
        const size_t end = lineEndAfter(text, pos, false);
        const std::string_view raw = text.substr(pos, end - pos);
        Line line;
        line.raw = std::string(raw);
        line.eol = raw.ends_with("\r\n") ? "\r\n" : raw.ends_with('\n') ? "\n" : raw.ends_with('\r') ? "\r" : "";
        line.text = std::string(raw.substr(0, raw.size() - line.eol.size()));
        classify(line);
        // Only the first line sets the document's line end, and only if it ends in '\n'; otherwise
        // the default "\n" stays.
        if (doc.lines_.empty() && line.eol.ends_with('\n')) doc.eol_ = line.eol;
        doc.lines_.push_back(std::move(line));
        pos = end;
    }
    return doc;
}

IniDocument IniDocument::fromBytes(std::string_view bytes) {
    IniDocument doc;
    if (bytes.starts_with(bomOf(TextEncoding::Utf16LeBom)))
        doc.encoding_ = TextEncoding::Utf16LeBom;
    else if (bytes.starts_with(bomOf(TextEncoding::Utf8Bom)))
        doc.encoding_ = TextEncoding::Utf8Bom;
    else
        doc.encoding_ = isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Gbk;
    doc.prefix_ = std::string(bomOf(doc.encoding_));
    std::string_view body = bytes.substr(doc.prefix_.size());
    const bool utf16 = isUtf16(doc.encoding_);
    // A stray odd byte is set aside so that UTF-16 lines split on aligned code units; toBytes
    // appends it again.
    if (utf16 && body.size() % 2 != 0) {
        doc.suffix_ = std::string(body.substr(body.size() - 1));
        body.remove_suffix(1);
    }
    // A lone CR can only end the file's last line.
    const char* const eols[] = {"\r\n", "\n", "\r"};
    std::string encodedEols[3];
    // Line ends are matched in their encoded form, with "\r\n" tried before "\n" so that a CRLF
    // line records both characters.
    for (int i = 0; i < 3; ++i) encodedEols[i] = encodeAs(eols[i], doc.encoding_);
    for (size_t pos = 0; pos < body.size();) {
        const size_t end = lineEndAfter(body, pos, utf16);
        const std::string_view raw = body.substr(pos, end - pos);
        Line line;
        line.raw = std::string(raw);
        size_t eolSize = 0;
        for (int i = 0; i < 3; ++i) {
            if (raw.ends_with(encodedEols[i])) {
                line.eol = eols[i];
                eolSize = encodedEols[i].size();
                break;
            }
        }
        line.text = decodeAs(raw.substr(0, raw.size() - eolSize), doc.encoding_);
        classify(line);
        if (doc.lines_.empty() && line.eol.ends_with('\n')) doc.eol_ = line.eol;
        doc.lines_.push_back(std::move(line));
        pos = end;
    }
    return doc;
}

std::optional<IniDocument> IniDocument::load(const std::string& path, std::string* error) {
    auto bytes = readFile(path, error);
    if (!bytes) return std::nullopt;
    return fromBytes(*bytes);
}

std::optional<IniDocument> IniDocument::loadForUpdate(const std::string& path, std::string* error) {
    bool missing = false;
    auto bytes = readFile(path, error, &missing);
    if (bytes) return fromBytes(*bytes);
    // A missing file gives an empty UTF-8 document whose line end is "\n".
    if (missing) return IniDocument();
    return std::nullopt;
}

void IniDocument::setEncoding(TextEncoding e) {
    if (e == encoding_) return;
    encoding_ = e;
    prefix_ = std::string(bomOf(e));
    suffix_.clear();
    // Dropping every line's bytes makes toBytes encode every line in the new encoding.
    for (Line& line : lines_) line.raw.reset();
}

std::optional<IniDocument::Span> IniDocument::findSection(std::string_view section) const {
    const std::string_view wanted = trimView(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        // The first matching header wins, and its span runs up to the next header: for lines
        // "[a]", "x=1", "[b]", section "a" spans 0 to 2.
        if (!lines_[i].section || !equalsIgnoreCase(parseLine(lines_[i].text).name, wanted)) continue;
        size_t end = i + 1;
        while (end < lines_.size() && !lines_[end].section) ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniDocument::findKey(const Span& span, std::string_view key) const {
    const std::string_view wanted = trimView(key);
    // The search starts after the header, so keys that come before the first section are never
    // found.
    for (size_t i = span.header + 1; i < span.end; ++i) {
        if (lines_[i].key && equalsIgnoreCase(parseLine(lines_[i].text).name, wanted)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
    const auto span = findSection(section);
    if (!span) return std::nullopt;
    const auto line = findKey(*span, key);
    if (!line) return std::nullopt;
    return cleanValue(parseLine(lines_[*line].text).value);
}

std::string IniDocument::string(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    auto v = value(section, key);
    return v ? *v : std::string(defaultValue);
}

uint32_t IniDocument::integer(std::string_view section, std::string_view key, uint32_t defaultValue) const {
    auto v = value(section, key);
    // A key that is present but has a blank value also gives the default, through parseProfileInt.
    return v ? parseProfileInt(*v, defaultValue) : defaultValue;
}

bool IniDocument::hasSection(std::string_view section) const { return findSection(section).has_value(); }

std::vector<std::string> IniDocument::sectionNames() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        if (!line.section) continue;
        const Parsed p = parseLine(line.text);
        bool seen = false;
        // Names are compared without case, so the first spelling in file order is kept.
        for (const auto& n : names) seen = seen || equalsIgnoreCase(n, p.name);
        if (!seen) names.emplace_back(p.name);
    }
    return names;
}

std::vector<std::string> IniDocument::keyNames(std::string_view section) const {
    std::vector<std::string> names;
    const auto span = findSection(section);
    if (!span) return names;
    for (size_t i = span->header + 1; i < span->end; ++i) {
        if (!lines_[i].key) continue;
        const Parsed p = parseLine(lines_[i].text);
        bool seen = false;
        for (const auto& n : names) seen = seen || equalsIgnoreCase(n, p.name);
        if (!seen) names.emplace_back(p.name);
    }
    return names;
}

namespace {

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool sectionNameStorable(std::string_view section) {
    // A ']' in the name would end it early on reading.
    return !hasLineBreak(section) && section.find(']') == std::string_view::npos;
}

bool keyStorable(std::string_view key) {
    const std::string_view k = trimView(key);
    // A trimmed key that starts with ';' or '[' would read back as a comment or a header.
    return !hasLineBreak(key) && key.find('=') == std::string_view::npos &&
           (k.empty() || (k.front() != ';' && k.front() != '['));
}

}  // namespace

bool IniDocument::storable(std::string_view line) const {
    if (!isValidUtf8(line)) return false;
    // Any valid UTF-8 fits the UTF encodings; for GBK the text must survive a round trip
    // unchanged.
    if (encoding_ != TextEncoding::Gbk) return true;
    const auto back = gbkToUtf8(utf8ToGbk(line));
    return back && *back == line;
}

void IniDocument::endLine(size_t index) {
    Line& line = lines_[index];
    // A lone CR ends no line for the reader: it becomes CR LF.
    const std::string more = line.eol.empty() ? eol_ : line.eol == "\r" ? "\n" : "";
    line.eol += more;
    // The new bytes are added to the stored raw bytes, so an unedited line keeps its original
    // bytes.
    if (line.raw) *line.raw += encodeAs(more, encoding_);
}

void IniDocument::insertLine(size_t at, std::string text) {
    if (at > 0) endLine(at - 1);
    // An inserted line always gets eol_ and no raw bytes, so toBytes encodes it.
    Line line{std::move(text), eol_, std::nullopt};
    classify(line);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniDocument::appendSection(const std::string& section) {
    // A blank line separates the new header from the text before it, unless the document is empty
    // or already ends blank.
    if (!lines_.empty() && !trimView(lines_.back().text).empty()) insertLine(lines_.size(), {});
    insertLine(lines_.size(), "[" + section + "]");
}

bool IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string k = trim(key);
    const std::string s = trim(section);
    // The checks run on the untrimmed names, while the trimmed names are the ones stored.
    if (!sectionNameStorable(section) || !keyStorable(key) || hasLineBreak(value)) return false;
    // Reading trims a value and takes off one pair of enclosing quotes;
    // such a value goes inside quotes of its own.
    std::string v(value);
    // For example, " x" cleans to "x", so it is stored as "\" x\"" and reads back as " x".
    if (cleanValue(v) != v) v = "\"" + v + "\"";
    if (!storable(s) || !storable(k) || !storable(v)) return false;

    auto span = findSection(s);
    if (!span) {
        appendSection(s);
        insertLine(lines_.size(), k + "=" + v);
        return true;
    }
    if (auto line = findKey(*span, k)) {
        // Keep the key as the file spells it, and the line's own end.
        Line& l = lines_[*line];
        // Spacing around the '=' in the old line is not kept; only the name and the new value are
        // written.
        const std::string name(parseLine(l.text).name);
        const std::string text = name + "=" + v;
        // An unchanged line keeps its raw bytes.
        if (text != l.text) {
            l.text = text;
            l.raw.reset();
            classify(l);
        }
        return true;
    }
    size_t insertAt = span->end;
    while (insertAt > span->header + 1 && trimView(lines_[insertAt - 1].text).empty()) --insertAt;
    insertLine(insertAt, k + "=" + v);
    return true;
}

bool IniDocument::removeKey(std::string_view section, std::string_view key) {
    const auto span = findSection(section);
    if (!span) return false;
    const auto line = findKey(*span, key);
    if (!line) return false;
    // Only the first matching key line is erased; a later duplicate key in the section then
    // becomes the one read.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*line));
    return true;
}

bool IniDocument::removeSection(std::string_view section) {
    const auto span = findSection(section);
    if (!span) return false;
    // Only the first matching section is removed; a later section with the same name then becomes
    // the one found.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(span->end));
    return true;
}

bool IniDocument::clearSection(std::string_view section) {
    const auto span = findSection(section);
    // A missing section is created empty, after the same checks that setValue makes.
    if (!span) {
        const std::string s = trim(section);
        if (!sectionNameStorable(section) || !storable(s)) return false;
        appendSection(s);
        return true;
    }
    size_t keepFrom = span->end;
    while (keepFrom > span->header + 1 && trimView(lines_[keepFrom - 1].text).empty()) --keepFrom;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header + 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(keepFrom));
    return true;
}

std::string IniDocument::toText() const {
    std::string out;
    // The result holds decoded text only: no byte-order mark and no stray byte.
    for (const Line& line : lines_) out += line.text + line.eol;
    return out;
}

std::string IniDocument::toBytes() const {
    std::string out = prefix_;
    // An unedited line is written back as the bytes read; any other line is encoded from its text
    // and line end.
    for (const Line& line : lines_) out += line.raw ? *line.raw : encodeAs(line.text + line.eol, encoding_);
    return out + suffix_;
}

bool IniDocument::save(const std::string& path, std::string* error) const {
    return writeFileAtomically(path, toBytes(), error);
}

}  // namespace quenlor
