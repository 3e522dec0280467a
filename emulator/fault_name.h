#pragma once

#include "result.h"

#include <QString>

#include <cstddef>
#include <limits>

// How a fault of an emulated device is written on the command line: "name", or "name=N".
template <typename Kind>
struct FaultName {
    const char *name;
    Kind kind;
    bool takesValue = false;
    int minimum = 0;
    int maximum = std::numeric_limits<int>::max();
    // Written without "=N", the fault takes `fallback`; otherwise a value is required.
    bool valueOptional = false;
    int fallback = 0;
};

template <typename Kind>
struct NamedFault {
    Kind kind;
    int value = 0;
};

// The fault `text` names in `names`; `known` lists the written forms for the message about a
// name that is none of them.
template <typename Kind, std::size_t N>
Result<NamedFault<Kind>> ParseFaultName(const QString &text, const FaultName<Kind> (&names)[N], const QString &known)
{
    using Parsed = Result<NamedFault<Kind>>;
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? text : text.left(eq);
    for (const FaultName<Kind> &n : names) {
        if (name != QLatin1String(n.name))
            continue;
        if (!n.takesValue) {
            if (eq >= 0)
                return Parsed::failure(QStringLiteral("fault \"%1\" takes no value").arg(name));
            return NamedFault<Kind>{n.kind, 0};
        }
        if (eq < 0 && n.valueOptional)
            return NamedFault<Kind>{n.kind, n.fallback};
        bool ok = false;
        const int value = eq < 0 ? 0 : text.mid(eq + 1).toInt(&ok);
        if (!ok || value < n.minimum || value > n.maximum) {
            const int example = n.minimum > 1 ? n.minimum : 1;
            if (n.maximum == std::numeric_limits<int>::max())
                return Parsed::failure(QStringLiteral("fault \"%1\" needs a whole number of at least %2, as in %1=%3")
                                           .arg(name).arg(n.minimum).arg(example));
            return Parsed::failure(QStringLiteral("fault \"%1\" needs a whole number from %2 to %3, as in %1=%4")
                                       .arg(name).arg(n.minimum).arg(n.maximum).arg(example));
        }
        return NamedFault<Kind>{n.kind, value};
    }
    return Parsed::failure(QStringLiteral("unknown fault \"%1\" (%2)").arg(name, known));
}
