#include "ExpectedJson.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::test {

namespace {

// A small JSON reader: enough for the expected-value files.
class TJsonReader {
public:
    explicit TJsonReader(std::string text) : FText(std::move(text)) {}

    void Space() {
        while (FPos < FText.size() && std::isspace(static_cast<unsigned char>(FText[FPos]))) ++FPos;
    }
    char Peek() {
        Space();
        if (FPos >= FText.size()) throw std::runtime_error("end of JSON");
        return FText[FPos];
    }
    void Expect(char c) {
        if (Peek() != c) throw std::runtime_error(std::string("expected ") + c);
        ++FPos;
    }
    std::string String() {
        Expect('"');
        std::string s;
        while (FPos < FText.size() && FText[FPos] != '"') {
            char c = FText[FPos++];
            if (c == '\\' && FPos < FText.size()) {
                const char e = FText[FPos++];
                if (e == 'u' && FPos + 4 <= FText.size()) {
                    const unsigned code = unsigned(std::stoul(FText.substr(FPos, 4), nullptr, 16));
                    FPos += 4;
                    // Latin-1 range as one byte, the rest as UTF-8.
                    if (code < 0x100) {
                        s += char(code);
                    } else if (code < 0x800) {
                        s += char(0xC0 | (code >> 6));
                        s += char(0x80 | (code & 0x3F));
                    } else {
                        s += char(0xE0 | (code >> 12));
                        s += char(0x80 | ((code >> 6) & 0x3F));
                        s += char(0x80 | (code & 0x3F));
                    }
                    continue;
                }
                c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
            }
            s += c;
        }
        Expect('"');
        return s;
    }
    // A scalar as text, or empty after skipping an object or array.
    std::string Value() {
        const char c = Peek();
        if (c == '"') return String();
        if (c == '{' || c == '[') {
            Skip();
            return {};
        }
        const size_t start = FPos;
        while (FPos < FText.size() && FText[FPos] != ',' && FText[FPos] != '}' && FText[FPos] != ']' &&
               !std::isspace(static_cast<unsigned char>(FText[FPos])))
            ++FPos;
        return FText.substr(start, FPos - start);
    }
    void Skip() {
        const char open = Peek();
        const char close = open == '{' ? '}' : ']';
        ++FPos;
        if (Peek() == close) {
            ++FPos;
            return;
        }
        for (;;) {
            if (open == '{') {
                String();
                Expect(':');
            }
            Value();
            if (Peek() == ',') {
                ++FPos;
                continue;
            }
            Expect(close);
            return;
        }
    }
    // Calls each(key) for the members of an object; each reads the value.
    template <class F>
    void Members(F each) {
        Expect('{');
        if (Peek() == '}') {
            ++FPos;
            return;
        }
        for (;;) {
            const std::string key = String();
            Expect(':');
            each(key);
            if (Peek() == ',') {
                ++FPos;
                continue;
            }
            Expect('}');
            return;
        }
    }

private:
    std::string FText;
    size_t FPos = 0;
};

}  // namespace

std::map<std::string, TExpectedFields> ReadExpectedJson(const std::string& path) {
    std::map<std::string, TExpectedFields> result;
    std::ifstream in(path, std::ios::binary);
    if (!in) return result;
    std::stringstream text;
    text << in.rdbuf();
    try {
        TJsonReader json(text.str());
        json.Members([&](const std::string& key) {
            if (key != "files") {
                json.Value();
                return;
            }
            json.Members([&](const std::string& file) {
                // An entry without values (null) is passed over.
                if (json.Peek() != '{') {
                    json.Value();
                    return;
                }
                TExpectedFields& fields = result[file];
                json.Members([&](const std::string& field) {
                    const char c = json.Peek();
                    const std::string v = json.Value();
                    if (c != '{' && c != '[') fields[field] = v;
                });
            });
        });
    } catch (const std::exception&) {
        result.clear();
    }
    return result;
}

}  // namespace qv::test
