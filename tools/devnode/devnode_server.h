#pragma once

#include "request_processor.h"

#include <QHttpServer>
#include <QObject>

class QHttpServerRequest;
class QHttpServerResponder;
struct DevnodeOptions;

// The HTTP(S) side of the node: listens on 127.0.0.1 only, hands every POST to "/" to
// the request processor and writes its answer, later when a delay is asked for.
class DevnodeServer : public QObject {
    Q_OBJECT
public:
    DevnodeServer(const DevnodeOptions& options, RequestProcessor& processor,
                  QObject* parent = nullptr);

    // Sets up TLS when asked (writing the certificate PEM) and listens; answers the
    // port. Throws MinerError when either fails.
    quint16 listen(quint16 port);

private:
    void answer(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    void setUpTls();

    QHttpServer _http;
    RequestProcessor& _processor;
    QString _tlsCertificatePath;
    int _delayMs;
};
