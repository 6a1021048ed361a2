#include "platform/http_response_parser.h"

#include <algorithm>

namespace {

constexpr QByteArrayView kVersionPrefix = "HTTP/1.";
// A chunk-size line with its extensions; no server needs more.
constexpr qsizetype kMaxChunkLineBytes = 4096;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool allDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The status of "HTTP/1.x NNN reason", or 0 when the line is not one.
int statusOf(QByteArrayView line)
{
    if (line.size() < 12 || !line.startsWith(kVersionPrefix) || line[8] != ' ' || (line.size() > 12 && line[12] != ' '))
        return 0;
    const QByteArrayView digits = line.sliced(9, 3);
    return allDigits(digits) && digits[0] != '0' ? digits.toInt() : 0;
}

} // namespace

HttpResponseParser::HttpResponseParser(qsizetype maxBodyBytes) : _maxBodyBytes(maxBodyBytes) {}

std::optional<QByteArray> HttpResponseParser::find(const Headers& headers, QByteArrayView name)
{
    const auto found = std::find_if(headers.begin(), headers.end(),
                                    [name](const auto& h) { return name.compare(h.first, Qt::CaseInsensitive) == 0; });
    return found == headers.end() ? std::nullopt : std::optional(found->second);
}

QByteArray HttpResponseParser::header(QByteArrayView name) const
{
    return find(_headers, name).value_or(QByteArray());
}

HttpResponseParser::State HttpResponseParser::feed(QByteArrayView bytes)
{
    if (_state != State::Reading)
        return _state;
    _pending.append(bytes);
    while (_state == State::Reading && step()) {
    }
    _pending.remove(0, _offset);
    _offset = 0;
    return _state;
}

HttpResponseParser::State HttpResponseParser::finish()
{
    if (_state != State::Reading)
        return _state;
    if (_phase == Phase::UntilClose)
        _state = State::Complete;
    else
        fail(State::Malformed, QStringLiteral("the connection closed before the answer ended"));
    return _state;
}

// One step of the answer; false when it needs more bytes or has ended.
bool HttpResponseParser::step()
{
    switch (_phase) {
    case Phase::Head:
        return readHead();
    case Phase::ChunkSize:
        return readChunkSize();
    case Phase::ChunkEnd:
        return readChunkEnd();
    case Phase::Trailers:
        return readTrailers();
    case Phase::ChunkData:
    case Phase::FixedBody:
    case Phase::UntilClose:
        return readBody();
    case Phase::Done:
        break;
    }
    _state = State::Complete;
    return false;
}

bool HttpResponseParser::readHead()
{
    const QByteArrayView available = QByteArrayView(_pending).sliced(_offset);
    const qsizetype prefix = std::min(available.size(), kVersionPrefix.size());
    if (available.first(prefix) != kVersionPrefix.first(prefix))
        return fail(State::Malformed, QStringLiteral("the answer does not start with an HTTP/1 status line"));
    const qsizetype end = available.indexOf(QByteArrayView("\r\n\r\n"), std::max<qsizetype>(0, _scanned - 3));
    if (end < 0 ? available.size() > kMaxHeadBytes + 3 : end > kMaxHeadBytes)
        return fail(State::TooLarge);
    if (end < 0) {
        _scanned = available.size();
        return false;
    }
    consume(end + 4);
    if (!parseHead(available.first(end)))
        return false;
    // An interim answer (100 Continue) comes before the real one.
    if (_status >= 100 && _status < 200 && _status != 101) {
        _headers.clear();
        return true;
    }
    return chooseFraming();
}

bool HttpResponseParser::parseHead(QByteArrayView head)
{
    qsizetype end = head.indexOf(QByteArrayView("\r\n"));
    _status = statusOf(end < 0 ? head : head.first(end));
    if (_status == 0)
        return fail(State::Malformed, QStringLiteral("the status line is not HTTP/1"));
    while (end >= 0) {
        const qsizetype start = end + 2;
        end = head.indexOf(QByteArrayView("\r\n"), start);
        const QByteArrayView line = head.sliced(start, (end < 0 ? head.size() : end) - start);
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView name = colon > 0 ? line.first(colon) : QByteArrayView();
        if (name.isEmpty() || name.contains(' ') || name.contains('\t'))
            return fail(State::Malformed, QStringLiteral("a header line is not \"name: value\""));
        _headers.append({name.toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
    }
    return true;
}

bool HttpResponseParser::chooseFraming()
{
    const QByteArray transferEncoding = header("Transfer-Encoding").trimmed().toLower();
    if (_status == 204 || _status == 304) {
        _phase = Phase::Done;
    } else if (find(_headers, "Transfer-Encoding")) {
        if (transferEncoding != "chunked")
            return fail(State::Malformed, QStringLiteral("the transfer coding %1 is not supported")
                                              .arg(QString::fromLatin1(transferEncoding)));
        _phase = Phase::ChunkSize;
    } else if (find(_headers, "Content-Length")) {
        const QByteArray length = header("Content-Length");
        for (const auto& [key, value] : _headers) {
            if (key.compare("Content-Length", Qt::CaseInsensitive) == 0 && value != length)
                return fail(State::Malformed, QStringLiteral("the answer gives two lengths"));
        }
        // 18 digits cannot overflow; more would be past any bound anyway.
        if (!allDigits(length))
            return fail(State::Malformed, QStringLiteral("the Content-Length is not a number"));
        if (length.size() > 18 || length.toLongLong() > _maxBodyBytes)
            return fail(State::TooLarge);
        _remaining = length.toLongLong();
        _phase = _remaining == 0 ? Phase::Done : Phase::FixedBody;
    } else {
        _phase = Phase::UntilClose;
    }
    return true;
}

// The next line without its CRLF, or null until it has arrived whole.
QByteArrayView HttpResponseParser::nextLine(qsizetype maxLength)
{
    const QByteArrayView available = QByteArrayView(_pending).sliced(_offset);
    const QByteArrayView searched = available.first(std::min(available.size(), maxLength + 2));
    const qsizetype end = searched.indexOf(QByteArrayView("\r\n"), std::max<qsizetype>(0, _scanned - 1));
    if (end < 0) {
        _scanned = searched.size();
        _lineTooLong = available.size() >= maxLength + 2;
        return {};
    }
    consume(end + 2);
    return available.first(end);
}

bool HttpResponseParser::readChunkSize()
{
    const QByteArrayView line = nextLine(kMaxChunkLineBytes);
    if (line.data() == nullptr)
        return _lineTooLong ? fail(State::Malformed, QStringLiteral("a chunk size line is too long")) : false;
    const qsizetype extensions = line.indexOf(';');
    const QByteArrayView digits = (extensions < 0 ? line : line.first(extensions)).trimmed();
    // 15 hex digits cannot overflow.
    if (digits.isEmpty() || digits.size() > 15 || !std::all_of(digits.begin(), digits.end(), isHexDigit))
        return fail(State::Malformed, QStringLiteral("a chunk size is not a hex number"));
    const qsizetype size = qsizetype(digits.toULongLong(nullptr, 16));
    if (size == 0) {
        _phase = Phase::Trailers;
        return true;
    }
    if (size > _maxBodyBytes - _body.size())
        return fail(State::TooLarge);
    _remaining = size;
    _phase = Phase::ChunkData;
    return true;
}

bool HttpResponseParser::readChunkEnd()
{
    const QByteArrayView line = nextLine(0);
    if (line.data() == nullptr)
        return _lineTooLong ? fail(State::Malformed, QStringLiteral("a chunk is longer than its size")) : false;
    _phase = Phase::ChunkSize;
    return true;
}

bool HttpResponseParser::readTrailers()
{
    const qsizetype before = _offset;
    const QByteArrayView line = nextLine(kMaxHeadBytes);
    _trailerBytes += _offset - before;
    if (_trailerBytes > kMaxHeadBytes || _lineTooLong)
        return fail(State::TooLarge);
    if (line.data() == nullptr)
        return false;
    if (line.isEmpty())
        _phase = Phase::Done;
    return true;
}

bool HttpResponseParser::readBody()
{
    const qsizetype available = _pending.size() - _offset;
    if (_phase == Phase::UntilClose) {
        takeBody(available);
        return _body.size() > _maxBodyBytes ? fail(State::TooLarge) : false;
    }
    const qsizetype length = std::min(available, _remaining);
    takeBody(length);
    _remaining -= length;
    if (_remaining > 0)
        return false;
    _phase = _phase == Phase::ChunkData ? Phase::ChunkEnd : Phase::Done;
    return true;
}

void HttpResponseParser::takeBody(qsizetype length)
{
    _body.append(_pending.constData() + _offset, length);
    consume(length);
}

void HttpResponseParser::consume(qsizetype length)
{
    _offset += length;
    _scanned = 0;
}

bool HttpResponseParser::fail(State state, const QString& problem)
{
    _state = state;
    _problem = problem;
    _body.clear();
    return false;
}
