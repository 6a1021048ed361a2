#include "platform/http_client.h"

#include "platform/http_exchange.h"

#include <qcoro/qcorosignal.h>

#include <memory>

QByteArray HttpResponse::header(QByteArrayView name) const
{
    return HttpResponseParser::find(headers, name).value_or(QByteArray());
}

HttpFailure::HttpFailure(Kind kind, const QString& detail) : std::runtime_error(detail.toStdString()), _kind(kind) {}

QCoro::Task<HttpResponse> HttpClient::post(HttpRequest request)
{
    // Deleted later: the exchange finishes from inside its socket's signals.
    const std::unique_ptr<HttpExchange, void (*)(HttpExchange*)> exchange(new HttpExchange(std::move(request)),
                                                                         [](HttpExchange* e) { e->deleteLater(); });
    exchange->start();
    if (!exchange->isFinished())
        co_await qCoro(exchange.get(), &HttpExchange::finished);
    co_return exchange->takeResponse();
}
