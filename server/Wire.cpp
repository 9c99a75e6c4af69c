#include "server/Wire.h"

#include <algorithm>
#include <cstring>

namespace standin {
namespace {

// Reads from a reader or from memory, through one interface for the grammar. A
// taken field is a view that stays valid for the rest of the message, and the
// fields of one message lie one behind the other.
class Source {
public:
    virtual ~Source() = default;
    virtual std::string_view Take(std::size_t n) = 0;
    virtual std::size_t Consumed() const = 0;
    // The bytes at hand from the read position on, within the message's bound,
    // without waiting for more; Skip takes n of them.
    virtual std::string_view AtHand() const = 0;
    virtual void Skip(std::size_t n) = 0;
};

[[noreturn]] void Malformed(const std::string& what) { throw MalformedMessage(what); }

[[gnu::noinline]] std::size_t DigitsOf(std::string_view s, const char* what) {
    std::size_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') Malformed(std::string("the ") + what + " is not a decimal length");
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// A three-digit length, as every list field has: the digits checked together,
// and DigitsOf to say what is wrong.
inline std::size_t ThreeDigits(std::string_view s, const char* what) {
    const unsigned a = static_cast<unsigned char>(s[0]) - '0', b = static_cast<unsigned char>(s[1]) - '0',
                   c = static_cast<unsigned char>(s[2]) - '0';
    if ((a > 9) | (b > 9) | (c > 9)) return DigitsOf(s.substr(0, 3), what);
    return a * 100 + b * 10 + c;
}

std::string_view Counted(Source& in, int width, const char* what) {
    std::size_t n = DigitsOf(in.Take(static_cast<std::size_t>(width)), what);
    return in.Take(n);
}

// Takes a counted field out of text already in memory.
std::string_view CountedIn(std::string_view text, std::size_t& pos, int width, const char* what) {
    if (text.size() - pos < static_cast<std::size_t>(width)) Malformed(std::string("the ") + what + " is cut short");
    std::size_t n = DigitsOf(text.substr(pos, static_cast<std::size_t>(width)), what);
    pos += static_cast<std::size_t>(width);
    if (text.size() - pos < n) Malformed(std::string("the ") + what + " is longer than what follows");
    std::string_view field = text.substr(pos, n);
    pos += n;
    return field;
}

std::vector<std::string_view> Carets(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t c = text.find('^', start);
        pieces.push_back(text.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
        if (c == std::string_view::npos) return pieces;
        start = c + 1;
    }
}

void ParseHandshake(std::string_view text, Message& m) {
    // "TCPconnect^" address "^" port "^" host "^"
    auto p = Carets(text);
    if (p.size() != 5 || p[0] != "TCPconnect" || !p[4].empty())
        Malformed("the handshake is not TCPconnect^address^port^host^");
    if (!platform::net::ParseDotted(p[1])) Malformed("the handshake's address is not dotted");
    std::size_t port = p[2].empty() || p[2].size() > 5 ? 0 : DigitsOf(p[2], "handshake's port");
    if (port < 1 || port > 65535) Malformed("the handshake's port is not a port number");
    m.kind = Message::Kind::Handshake;
    m.clientAddress = p[1];
    m.clientPort = static_cast<int>(port);
    m.clientHost = p[3];
}

void ParseCall(std::string_view main, Message& m) {
    std::size_t pos = 0;
    std::string_view header = CountedIn(main, pos, 3, "header");
    if (std::count(header.begin(), header.end(), ';') != 4 || header.back() != ';')
        Malformed("the header is not four fields ended by \";\"");
    std::string_view call = CountedIn(main, pos, 5, "call part");
    if (pos != main.size()) Malformed("bytes follow the call part");
    if (call.empty() || (call[0] != '0' && call[0] != '1')) Malformed("the list flag is neither 0 nor 1");
    std::size_t caret = call.find('^');
    if (caret == std::string_view::npos || caret == 1)
        Malformed("the procedure name is missing or not ended by \"^\"");
    m.procedure = call.substr(1, caret - 1);
    std::size_t cp = caret + 1;
    std::string_view params = CountedIn(call, cp, 5, "parameter text");
    if (cp != call.size()) Malformed("bytes follow the parameter text");
    bool anyList = false;
    for (std::size_t pp = 0; pp < params.size();) {
        std::string_view item = CountedIn(params, pp, 3, "parameter");
        if (item.empty() || item[0] < '0' || item[0] > '2') Malformed("a parameter has no kind digit 0, 1 or 2");
        Parameter p;
        p.kind = item[0];
        p.value = item.substr(1);
        if (p.kind == '2') {
            if (p.value != ".x") Malformed("a list parameter is not \".x\"");
            anyList = true;
        }
        m.params.push_back(std::move(p));
    }
    if ((call[0] == '1') != anyList) Malformed("the list flag does not match the parameters");
}

void Parse(Source& in, Message& m) {
    if (in.Take(5) != "{NQM}") Malformed("the message does not begin with {NQM}");
    std::size_t total = DigitsOf(in.Take(5), "total length");
    std::size_t start = in.Consumed();
    std::string_view first = in.Take(1);
    std::string_view main;
    if (first == "|") {
        unsigned char n = static_cast<unsigned char>(in.Take(1)[0]);
        m.version = in.Take(n);
        main = Counted(in, 5, "main part");
    } else {
        // Without a version the main part's length begins at once; its five
        // digits lie together, the first already taken.
        in.Take(4);
        main = in.Take(DigitsOf(std::string_view(first.data(), 5), "main part"));
    }
    if (main.substr(0, 11) == "TCPconnect^") {
        if (m.version.empty()) Malformed("the handshake has no version");
        ParseHandshake(main, m);
    } else if (main == "#BYE#" && m.version.empty()) {
        m.kind = Message::Kind::Goodbye;
    } else {
        if (first != "|") Malformed("the request has no version piece");
        ParseCall(main, m);
        std::size_t entries = 0;
        auto add = [&](Parameter& p, std::string_view sub, std::string_view value) {
            if (value.size() == 1 && value[0] == kEmptyValue) value = value.substr(1);
            if (++entries > kMaxListEntries)
                Malformed("more than the " + std::to_string(kMaxListEntries) + " list entries a request may have");
            p.entries.emplace_back(sub, value);
        };
        for (auto& p : m.params) {
            if (p.kind != '2') continue;
            for (bool ended = false; !ended;) {
                // The entries wholly at hand are taken straight from the bytes...
                const std::string_view at = in.AtHand();
                // Room for as many entries as the bytes at hand can hold (an entry
                // takes 7 at least), within the most a request may have.
                if (p.entries.empty()) p.entries.reserve(std::min(kMaxListEntries, at.size() / 7 + 1));
                std::size_t used = 0;
                while (at.size() - used >= 3) {
                    const std::size_t n = ThreeDigits(at.substr(used), "list subscript");
                    if (n == 0) {
                        used += 3;
                        ended = true;
                        break;
                    }
                    if (at.size() - used < 6 + n) break;
                    const std::size_t v = ThreeDigits(at.substr(used + 3 + n), "list value");
                    if (at.size() - used < 6 + n + v) break;
                    add(p, at.substr(used + 3, n), at.substr(used + 6 + n, v));
                    used += 6 + n + v;
                }
                in.Skip(used);
                if (ended) break;
                // ... and the one that is not, field by field as it arrives.
                std::string_view sub = Counted(in, 3, "list subscript");
                if (sub.empty()) break;
                add(p, sub, Counted(in, 3, "list value"));
            }
        }
    }
    if ((in.Consumed() - start) % 100000 != total) Malformed("the total length does not match the message");
}

[[noreturn]] void TooLong(std::size_t limit) {
    Malformed("the message is longer than the " + std::to_string(limit) + " bytes it may have");
}

class MemorySource : public Source {
public:
    MemorySource(std::string_view b, std::size_t limit) : b_(b), limit_(limit) {}
    std::string_view Take(std::size_t n) override {
        if (n > limit_ - pos_) TooLong(limit_);
        if (b_.size() - pos_ < n) Malformed("the message is cut short");
        std::string_view s = b_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    std::size_t Consumed() const override { return pos_; }
    std::string_view AtHand() const override { return b_.substr(pos_, limit_ - pos_); }
    void Skip(std::size_t n) override { pos_ += n; }

private:
    std::string_view b_;
    std::size_t limit_;
    std::size_t pos_ = 0;
};

}  // namespace

// Carries the reader's state for one message; signals a broken connection apart
// from a broken format.
struct ConnectionEnded {
    WireReader::Status status;
};

// Feeds the grammar from a connection, within one deadline for the whole message.
class ReaderSource : public Source {
public:
    ReaderSource(WireReader& reader, const platform::net::Deadline& deadline, std::size_t limit)
        : reader_(reader), deadline_(deadline), limit_(limit) {}
    // Checked before anything is read: a length prefix cannot make the reader wait
    // for, or hold, more than the limit.
    std::string_view Take(std::size_t n) override {
        if (n > limit_ - consumed_) TooLong(limit_);
        WireReader::Buffer& b = *reader_.buffer_;
        while (b.size - reader_.pos_ < n) {
            WireReader::Status st = reader_.Fill(deadline_);
            if (st != WireReader::Status::Ok) throw ConnectionEnded{st};
        }
        std::string_view field(b.data.get() + reader_.pos_, n);
        reader_.pos_ += n;
        consumed_ += n;
        return field;
    }
    std::size_t Consumed() const override { return consumed_; }
    std::string_view AtHand() const override {
        const WireReader::Buffer& b = *reader_.buffer_;
        return std::string_view(b.data.get() + reader_.pos_, std::min(b.size - reader_.pos_, limit_ - consumed_));
    }
    void Skip(std::size_t n) override {
        reader_.pos_ += n;
        consumed_ += n;
    }

private:
    WireReader& reader_;
    const platform::net::Deadline& deadline_;
    std::size_t limit_;
    std::size_t consumed_ = 0;
};

void WireReader::MakeRoom(std::size_t limit) {
    // A message of up to `limit` bytes from pos_ on, and one receive's worth
    // behind it, fit without the buffer moving while the message is read.
    const std::size_t unread = buffer_ ? buffer_->size - pos_ : 0;
    const std::size_t wanted = std::max(limit, unread) + kReadBlock;
    if (buffer_ && buffer_.use_count() == 1 && buffer_->capacity >= wanted) {
        // Nobody views the bytes before the read position any more.
        if (pos_ > 0) std::memmove(buffer_->data.get(), buffer_->data.get() + pos_, unread);
    } else {
        // A message read before still views this buffer (or it is too small): the
        // unread bytes go to a buffer of their own.
        auto fresh = std::make_shared<Buffer>();
        fresh->capacity = std::max(wanted, buffer_ && buffer_.use_count() == 1 ? buffer_->capacity : 0);
        fresh->data.reset(new char[fresh->capacity]);
        if (unread > 0) std::memcpy(fresh->data.get(), buffer_->data.get() + pos_, unread);
        buffer_ = std::move(fresh);
    }
    buffer_->size = unread;
    pos_ = 0;
}

WireReader::Status WireReader::Fill(const platform::net::Deadline& deadline) {
    bool woken = false;
    if (!platform::net::WaitReadable(s_, deadline, wake_, &woken))
        return woken ? Status::Stopped : (platform::LastSocketError() == platform::kWsaEintr ? Status::TimedOut
                                                                                             : Status::Failed);
    Buffer& b = *buffer_;
    const std::size_t room = std::min(kReadBlock, b.capacity - b.size);
    long n = platform::net::Receive(s_, b.data.get() + b.size, room, platform::net::Clock::now());
    if (n == 0) return Status::Closed;
    if (n < 0) return platform::LastSocketError() == platform::kWsaEintr ? Status::Ok : Status::Failed;
    b.size += static_cast<std::size_t>(n);
    return Status::Ok;
}

WireReader::Status WireReader::WaitForMessage(const platform::net::Deadline& deadline) {
    if (!buffer_) MakeRoom(0);
    // All read, and no message views it: the next bytes go to the front.
    if (buffer_->size == pos_ && buffer_.use_count() == 1) buffer_->size = pos_ = 0;
    while (buffer_->size == pos_) {
        if (buffer_->size == buffer_->capacity) MakeRoom(0);
        Status st = Fill(deadline);
        if (st != Status::Ok) return st;
    }
    return Status::Ok;
}

WireReader::Status WireReader::Read(Message& out, const platform::net::Deadline& deadline, std::size_t limit) {
    out = Message{};  // lets go of the bytes of the message it held
    MakeRoom(limit);
    ReaderSource src(*this, deadline, limit);
    Message m;
    try {
        Parse(src, m);
    } catch (const ConnectionEnded& e) {
        return e.status;
    }
    if (keepRaw_) m.raw = std::string_view(buffer_->data.get(), pos_);
    m.bytes = buffer_;
    out = std::move(m);
    return Status::Ok;
}

Message ParseMessage(std::string_view bytes, std::size_t limit) {
    auto copy = std::make_shared<std::string>(bytes);
    MemorySource src(*copy, limit);
    Message m;
    Parse(src, m);
    if (src.Consumed() != bytes.size()) Malformed("bytes follow the message");
    m.raw = *copy;
    m.bytes = std::move(copy);
    return m;
}

std::string BuildReply(std::string_view data, std::string_view first, std::string_view second) {
    first = first.substr(0, 255);
    second = second.substr(0, 255);
    std::string r;
    r.reserve(data.size() + first.size() + second.size() + 3);
    r.push_back(static_cast<char>(first.size()));
    r.append(first);
    r.push_back(static_cast<char>(second.size()));
    r.append(second);
    for (char c : data)
        if (c != kEndOfReply) r.push_back(c);
    r.push_back(kEndOfReply);
    return r;
}

std::string BuildErrorReply(std::string_view text) {
    return BuildReply(std::string(1, kErrorMark) + std::string(text));
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}

}  // namespace standin
