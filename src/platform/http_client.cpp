#include "platform/http_client.h"

#include <QNetworkAccessManager>

QNetworkAccessManager& HttpClient::manager()
{
    static QNetworkAccessManager* manager = [] {
        auto* m = new QNetworkAccessManager; // lives as long as the process
        // A redirect would carry the Authorization header to wherever it points.
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return m;
    }();
    return *manager;
}
