#pragma once
// The "--name value" options of a benchmark's command line.

#include <QHash>
#include <QString>
#include <QStringList>

namespace bench {

class Options
{
public:
    // `names`: the options this benchmark takes, without their dashes.
    Options(const QStringList& args, const QStringList& names)
    {
        for (int i = 1; i < args.size(); ++i) {
            const QString name = args[i].startsWith(QStringLiteral("--")) ? args[i].mid(2) : QString();
            if (!names.contains(name) || i + 1 >= args.size()) {
                m_valid = false;
                continue;
            }
            m_values.insert(name, args[++i]);
        }
    }

    // False when the line held an option it does not take, or one without
    // its value.
    bool valid() const { return m_valid; }
    QString text(const QString& name, const QString& fallback = QString()) const
    {
        return m_values.value(name, fallback);
    }
    int number(const QString& name, int fallback) const
    {
        return m_values.contains(name) ? m_values.value(name).toInt() : fallback;
    }

private:
    QHash<QString, QString> m_values;
    bool m_valid = true;
};

} // namespace bench
