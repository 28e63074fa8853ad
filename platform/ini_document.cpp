#include "ini_document.h"

#include "file_io.h"
#include "string_util.h"

namespace quenlor {

uint32_t parseProfileInt(std::string_view text, uint32_t defaultValue) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    if (i == text.size()) return defaultValue;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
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
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'z') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'Z') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        if (digit >= base) break;
        result = result * base + digit;  // wraps modulo 2^32, as the Windows call does
    }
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
    if (t.empty() || t.front() == ';') return p;
    if (t.front() == '[') {
        const auto close = t.find(']');
        p.kind = LineKind::Section;
        p.name = trimView(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return p;
    }
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = LineKind::Key;
    p.name = trimView(t.substr(0, eq));
    p.value = t.substr(eq + 1);
    return p;
}

std::string cleanValue(std::string_view raw) {
    std::string_view v = trimView(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

}  // namespace

IniDocument IniDocument::fromText(std::string_view text) {
    IniDocument doc;
    const auto nl = text.find('\n');
    doc.eol_ = (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
    doc.finalEol_ = text.empty() || text.back() == '\n';
    doc.lines_ = splitLines(text);
    return doc;
}

IniDocument IniDocument::fromBytes(std::string_view bytes) {
    DecodedText d = decodeText(bytes);
    IniDocument doc = fromText(d.utf8);
    doc.encoding_ = d.encoding;
    return doc;
}

std::optional<IniDocument> IniDocument::load(const std::string& path, std::string* error) {
    auto bytes = readFile(path, error);
    if (!bytes) return std::nullopt;
    return fromBytes(*bytes);
}

std::optional<IniDocument::Span> IniDocument::findSection(std::string_view section) const {
    const std::string_view wanted = trimView(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Parsed p = parseLine(lines_[i]);
        if (p.kind != LineKind::Section || !equalsIgnoreCase(p.name, wanted)) continue;
        size_t end = i + 1;
        while (end < lines_.size() && parseLine(lines_[end]).kind != LineKind::Section) ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniDocument::findKey(const Span& span, std::string_view key) const {
    const std::string_view wanted = trimView(key);
    for (size_t i = span.header + 1; i < span.end; ++i) {
        const Parsed p = parseLine(lines_[i]);
        if (p.kind == LineKind::Key && equalsIgnoreCase(p.name, wanted)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
    const auto span = findSection(section);
    if (!span) return std::nullopt;
    const auto line = findKey(*span, key);
    if (!line) return std::nullopt;
    return cleanValue(parseLine(lines_[*line]).value);
}

std::string IniDocument::string(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    auto v = value(section, key);
    return v ? *v : std::string(defaultValue);
}

uint32_t IniDocument::integer(std::string_view section, std::string_view key, uint32_t defaultValue) const {
    auto v = value(section, key);
    return v ? parseProfileInt(*v, defaultValue) : defaultValue;
}

bool IniDocument::hasSection(std::string_view section) const { return findSection(section).has_value(); }

std::vector<std::string> IniDocument::sectionNames() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        const Parsed p = parseLine(line);
        if (p.kind != LineKind::Section) continue;
        bool seen = false;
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
        const Parsed p = parseLine(lines_[i]);
        if (p.kind != LineKind::Key) continue;
        bool seen = false;
        for (const auto& n : names) seen = seen || equalsIgnoreCase(n, p.name);
        if (!seen) names.emplace_back(p.name);
    }
    return names;
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string k = trim(key);
    const std::string s = trim(section);
    auto span = findSection(s);
    if (!span) {
        if (!lines_.empty() && !trimView(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + s + "]");
        lines_.push_back(k + "=" + std::string(value));
        finalEol_ = true;
        return;
    }
    if (auto line = findKey(*span, k)) {
        // Keep the key as the file spells it.
        const std::string name(parseLine(lines_[*line]).name);
        lines_[*line] = name + "=" + std::string(value);
        return;
    }
    size_t insertAt = span->end;
    while (insertAt > span->header + 1 && trimView(lines_[insertAt - 1]).empty()) --insertAt;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), k + "=" + std::string(value));
    if (insertAt == lines_.size() - 1) finalEol_ = true;
}

bool IniDocument::removeKey(std::string_view section, std::string_view key) {
    const auto span = findSection(section);
    if (!span) return false;
    const auto line = findKey(*span, key);
    if (!line) return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*line));
    return true;
}

bool IniDocument::removeSection(std::string_view section) {
    const auto span = findSection(section);
    if (!span) return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(span->end));
    return true;
}

void IniDocument::clearSection(std::string_view section) {
    const auto span = findSection(section);
    if (!span) {
        if (!lines_.empty() && !trimView(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + trim(section) + "]");
        finalEol_ = true;
        return;
    }
    size_t keepFrom = span->end;
    while (keepFrom > span->header + 1 && trimView(lines_[keepFrom - 1]).empty()) --keepFrom;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header + 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(keepFrom));
}

std::string IniDocument::toText() const {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        if (i + 1 < lines_.size() || finalEol_) out += eol_;
    }
    return out;
}

std::string IniDocument::toBytes() const { return encodeText(toText(), encoding_); }

bool IniDocument::save(const std::string& path, std::string* error) const {
    return writeFileAtomically(path, toBytes(), error);
}

}  // namespace quenlor
