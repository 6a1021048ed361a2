/*
 * Starts the node: reads the options, builds the chain from methods through processor to server,
 * and runs the event loop. A MinerError on the way is printed to standard error and gives exit
 * code 1. Standard output is kept for the lines that other programs read.
 */
#include "devnode_options.h"
#include "devnode_server.h"
#include "node_methods.h"
#include "profile_book.h"
#include "request_processor.h"
#include "utils/miner_error.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

namespace {

// Tests and scripts read standard output line by line while the node runs, so every
// line is flushed at once.
void printLine(const std::string& line)
{
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

void printAccepted(const DecodedTicket& ticket)
{
    printLine(nlohmann::ordered_json{{"accepted", ticket.toJson()}}.dump());
}

void printRequest(const QString& method)
{
    printLine(nlohmann::ordered_json{{"request", method.toStdString()}}.dump());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorix-devnode"));
    try {
        const DevnodeOptions options = DevnodeOptions::parse(QCoreApplication::arguments());
        // Each object is handed to the next, so the order of declaration matters: the server is
        // destroyed first, while the processor it refers to still exists.
        NodeMethods methods(options, ProfileBook::load(options.profilesPath), printAccepted);
        RequestProcessor processor(BasicAuth(options.user, options.password), options.failures,
                                   methods, printRequest);
        DevnodeServer server(options, processor);
        // Requests are handled once exec() runs, so the port is printed ahead of their lines.
        printLine(std::to_string(server.listen(options.port)));
        return QCoreApplication::exec();
    } catch (const MinerError& e) {
        std::fprintf(stderr, "quorix-devnode: %s\n", e.what());
        return 1;
    }
}
