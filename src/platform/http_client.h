#pragma once

class QNetworkAccessManager;

// The process's one HTTP(S) client, used from the user-interface thread only.
// Certificates are verified against the system's trust store (plus whatever the
// default TLS configuration adds); redirects are not followed.
class HttpClient {
public:
    static QNetworkAccessManager& manager();
};
