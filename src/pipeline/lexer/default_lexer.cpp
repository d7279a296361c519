#include "pipeline/lexer/default_lexer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>


#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/huge_pages.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace qiml {
namespace {

constexpr std::string_view kNewlineText = "\n";
// Stands for a byte that is not UTF-8: the raw byte is not text.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

enum CharClass : std::uint8_t {
    kDigit = 1,
    kNumberPart = 2,
    kIdStart = 4,
    kIdCont = 8,
};

constexpr std::array<std::uint8_t, 128> make_ascii_classes() {
    std::array<std::uint8_t, 128> table{};
    for (int c = '0'; c <= '9'; ++c) table[c] |= kDigit | kNumberPart | kIdCont;
    for (int c = 'a'; c <= 'z'; ++c) table[c] |= kIdStart | kIdCont;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] |= kIdStart | kIdCont;
    for (char c : {'.', '-', 'e', 'E'}) table[static_cast<unsigned char>(c)] |= kNumberPart;
    for (char c : {'_', '/', '#', '@'}) table[static_cast<unsigned char>(c)] |= kIdStart;
    for (char c : {'_', ':', '.', '*', '#', '-', '/', '<', '>'}) {
        table[static_cast<unsigned char>(c)] |= kIdCont;
    }
    return table;
}

constexpr std::array<std::uint8_t, 128> kAscii = make_ascii_classes();

bool has_class(unsigned char c, CharClass cls) { return c < 0x80 && (kAscii[c] & cls) != 0; }

// Whether a byte continues an identifier without a look at Unicode: every
// byte from 0x80 up says no and leaves the decision to the slow path.
constexpr std::array<bool, 256> make_ascii_id_cont() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 128; ++c) table[c] = (kAscii[c] & kIdCont) != 0;
    return table;
}

constexpr std::array<bool, 256> kAsciiIdCont = make_ascii_id_cont();

// The length of the run of plain string bytes at the start of `p[0, n)`:
// ASCII bytes other than `quote`, a backslash and a line feed. Such bytes
// are one column each and change no scan state.
std::size_t plain_string_run(const char* p, std::size_t n, char quote) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i quotes = _mm_set1_epi8(quote);
    const __m128i backslashes = _mm_set1_epi8('\\');
    const __m128i line_feeds = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quotes),
                                                          _mm_cmpeq_epi8(chunk, backslashes)),
                                             _mm_cmpeq_epi8(chunk, line_feeds));
        // movemask takes each byte's high bit: the specials, and every non-ASCII byte.
        const unsigned stops =
            static_cast<unsigned>(_mm_movemask_epi8(special) | _mm_movemask_epi8(chunk));
        if (stops != 0) return i + static_cast<std::size_t>(__builtin_ctz(stops));
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80 || c == static_cast<unsigned char>(quote) || c == '\\' || c == '\n') break;
    }
    return i;
}

QimlError invalid_character(std::size_t line, std::size_t column, std::string_view character) {
    std::string why = "Unexpected character '";
    why.append(character);
    why += "' at " + std::to_string(line) + ":" + std::to_string(column);
    return QimlError(LexError{line, column, std::string(character)},
                     ErrorDiagnostics("Invalid character in input", std::move(why),
                                      "Check for typos or unsupported characters"));
}

QimlError unterminated_string(std::size_t line, std::size_t column, char quote) {
    return QimlError(LexError{line, column, std::string(1, quote)},
                     ErrorDiagnostics("Unterminated string",
                                      "String opened at " + std::to_string(line) + ":" +
                                          std::to_string(column) + " is never closed",
                                      "Close the string with a matching quote"));
}

// The state of one tokenize call: `line` and `column` always give the
// position of the next unread character.
class Scanner {
public:
    explicit Scanner(std::string_view content) : text_(content) {
        // Typical lines hold one token per four to six bytes.
        reserve_large(tokens_, content.size() / 4 + 2);
    }

    Result<std::vector<Token>> run() {
        const std::size_t n = text_.size();
        while (pos_ < n) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            Status status;
            switch (c) {
                case '\n': handle_newline(); continue;
                case ' ':
                case '\t':
                case '\r':
                    ++pos_;
                    ++column_;
                    continue;
                case '"':
                case '\'': status = handle_string(static_cast<char>(c)); break;
                case '#':
                    if (is_comment_start()) {
                        status = handle_comment();
                    } else {
                        handle_identifier();
                    }
                    break;
                case ',': push_single_token(TokenKind::Comma); continue;
                case '=': push_single_token(TokenKind::Assign); continue;
                case '@': push_single_token(TokenKind::At); continue;
                case '[': push_single_token(TokenKind::LeftBracket); continue;
                case ']': push_single_token(TokenKind::RightBracket); continue;
                case '{': push_single_token(TokenKind::LeftBrace); continue;
                case '}': push_single_token(TokenKind::RightBrace); continue;
                case '-':
                    if (pos_ + 1 < n && has_class(text_[pos_ + 1], kDigit)) {
                        handle_number();
                        continue;
                    }
                    return invalid_character(line_, column_, text_.substr(pos_, 1));
                default:
                    if (has_class(c, kDigit)) {
                        handle_number();
                    } else if (has_class(c, kIdStart)) {
                        handle_identifier();
                    } else if (c < 0x80) {
                        return invalid_character(line_, column_, text_.substr(pos_, 1));
                    } else {
                        std::size_t length;
                        const char32_t cp = utf8::decode(text_, pos_, length);
                        if (cp == utf8::kInvalid) {
                            return invalid_character(line_, column_, kReplacementCharacter);
                        }
                        if (!unicode::is_alphabetic(cp)) {
                            return invalid_character(line_, column_, text_.substr(pos_, length));
                        }
                        handle_identifier();
                    }
                    continue;
            }
            if (!status) return std::move(status).error();
        }
        if (tokens_.empty() || tokens_.back().kind != TokenKind::Newline) {
            tokens_.push_back(Token{TokenKind::Newline, line_, column_, kNewlineText});
        }
        return std::move(tokens_);
    }

private:
    void handle_newline() {
        tokens_.push_back(Token{TokenKind::Newline, line_, column_, kNewlineText});
        ++pos_;
        ++line_;
        column_ = 1;
    }

    void push_single_token(TokenKind kind) {
        tokens_.push_back(Token{kind, line_, column_, text_.substr(pos_, 1)});
        ++pos_;
        ++column_;
    }

    // Asked at a "#": a comment needs a White_Space character right after it.
    bool is_comment_start() const {
        const std::size_t next = pos_ + 1;
        if (next >= text_.size()) return false;
        std::size_t length;
        const char32_t cp = utf8::decode(text_, next, length);
        return cp != utf8::kInvalid && unicode::is_white_space(cp);
    }

    // The string runs to its closing quote; a backslash makes the next
    // character plain text. Escapes are kept, not decoded.
    Status handle_string(char quote) {
        const std::size_t start = pos_;
        const std::size_t open_line = line_;
        const std::size_t open_column = column_;
        ++pos_;
        ++column_;
        const std::size_t n = text_.size();
        bool escaped = false;
        while (true) {
            if (!escaped) {
                const std::size_t run = plain_string_run(text_.data() + pos_, n - pos_, quote);
                pos_ += run;
                column_ += run;
            }
            if (pos_ >= n) return unterminated_string(open_line, open_column, quote);
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c >= 0x80) {
                std::size_t length;
                if (utf8::decode(text_, pos_, length) == utf8::kInvalid) {
                    return invalid_character(line_, column_, kReplacementCharacter);
                }
                pos_ += length;
                ++column_;
                escaped = false;
                continue;
            }
            ++pos_;
            ++column_;
            if (c == '\n') {
                // Escaped or not, a line feed starts a new line.
                ++line_;
                column_ = 1;
                escaped = false;
            } else if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == static_cast<unsigned char>(quote)) {
                break;
            }
        }
        // A string that spans lines carries the line it ends on.
        tokens_.push_back(
            Token{TokenKind::String, line_, open_column, text_.substr(start, pos_ - start)});
        return {};
    }

    // From the "#" to the end of the line; the line feed stays for the main loop.
    Status handle_comment() {
        const std::size_t start = pos_;
        const std::size_t start_column = column_;
        const void* found = std::memchr(text_.data() + pos_, '\n', text_.size() - pos_);
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
                  : text_.size();
        while (pos_ < end) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c < 0x80) {
                ++pos_;
            } else {
                std::size_t length;
                if (utf8::decode(text_, pos_, length) == utf8::kInvalid) {
                    return invalid_character(line_, column_, kReplacementCharacter);
                }
                pos_ += length;
            }
            ++column_;
        }
        tokens_.push_back(
            Token{TokenKind::Comment, line_, start_column, text_.substr(start, end - start)});
        return {};
    }

    // Shape is not checked: "1.2.3" and "2024-01-01" are single numbers.
    void handle_number() {
        const std::size_t start = pos_;
        const std::size_t start_column = column_;
        if (text_[pos_] == '-') {
            ++pos_;
            ++column_;
        }
        const std::size_t n = text_.size();
        while (pos_ < n && has_class(text_[pos_], kNumberPart)) {
            ++pos_;
            ++column_;
        }
        tokens_.push_back(
            Token{TokenKind::Number, line_, start_column, text_.substr(start, pos_ - start)});
    }

    // The first character ("#", "_", "/" or a letter) passes the continuation test too.
    void handle_identifier() {
        const std::size_t start = pos_;
        const std::size_t start_column = column_;
        const std::size_t n = text_.size();
        while (true) {
            const std::size_t run_start = pos_;
            while (pos_ < n && kAsciiIdCont[static_cast<unsigned char>(text_[pos_])]) ++pos_;
            column_ += pos_ - run_start;
            if (pos_ >= n || static_cast<unsigned char>(text_[pos_]) < 0x80) break;
            std::size_t length;
            const char32_t cp = utf8::decode(text_, pos_, length);
            if (cp == utf8::kInvalid || !(unicode::is_alphabetic(cp) || unicode::is_numeric(cp))) {
                break;
            }
            pos_ += length;
            ++column_;
        }
        const std::string_view text = text_.substr(start, pos_ - start);
        const TokenKind kind =
            (text == "true" || text == "false") ? TokenKind::Boolean : TokenKind::Identifier;
        tokens_.push_back(Token{kind, line_, start_column, text});
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 1;
    std::vector<Token> tokens_;
};

}  // namespace

Result<std::vector<Token>> DefaultLexer::tokenize(std::string_view content) const {
    return Scanner(content).run();
}

}  // namespace qiml
