#pragma once

#include "basic_auth.h"
#include "node_methods.h"
#include "rpc_reply.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

// Turns one POST into its answer, in the order a client meets the checks: credentials,
// then the envelope, then the forced failures, then the method itself.
class RequestProcessor {
public:
    // `onRequest` hears the method of every request whose envelope could be read.
    RequestProcessor(BasicAuth auth, QHash<QString, int> failures, NodeMethods& methods,
                     std::function<void(const QString&)> onRequest = {});

    RpcReply process(const QByteArray& authorization, const QByteArray& body);

private:
    BasicAuth _auth;
    QHash<QString, int> _failures;
    NodeMethods& _methods;
    std::function<void(const QString&)> _onRequest;
};
