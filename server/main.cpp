#include "protocol/large_buffers.h"
#include "server/server_app.h"
#include "server/server_log.h"
#include "server/server_settings.h"

#include <QCoreApplication>
#include <QTextStream>
#include <sodium.h>
#include <sys/stat.h>

int main(int argc, char* argv[])
{
    protocol::keepLargeBuffersInHeap(); // long replies
    // Every file and folder the server makes (databases and their journals,
    // backups, the TLS key, the log) is its own user's alone, whatever the
    // umask it was started with: they hold password hashes and sessions.
    ::umask(077);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();

    if (command.isEmpty() || command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help") || args.contains(QLatin1String("--help")) ||
        args.contains(QLatin1String("-h"))) {
        QTextStream(stdout) << server::helpText();
        return command.isEmpty() ? 2 : 0;
    }
    if (command != QLatin1String("init") && command != QLatin1String("serve")) {
        QTextStream(stderr) << "lishu-server: unknown command \"" << command
                            << "\"; see lishu-server --help\n";
        return 2;
    }
    if (sodium_init() < 0) {
        server::log::error(QStringLiteral("libsodium cannot be initialised"));
        return 1;
    }
    const server::SettingsResult parsed = server::parseSettings(command, args);
    if (!parsed.error.isEmpty()) {
        QTextStream(stderr) << "lishu-server " << command << ": " << parsed.error << "\n";
        return 2;
    }
    return command == QLatin1String("init") ? server::runInit(parsed.settings)
                                            : server::runServe(parsed.settings);
}
