/*
 * Assigns access keys in two stages. The first keeps markers the captions already carry, the
 * earlier item winning a contested character, and collects the items left without one. The second
 * hands out the remaining characters in repeated greedy passes and keeps the result of the pass
 * that served the most items.
 */
#include "platform/AutoHotkeys.h"

#include <bitset>

namespace {

const QString ValidMenuHotkeys = QStringLiteral("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ");

// Only the ASCII letters a to z are folded, so no other script ever qualifies.
QChar normalized(QChar c)
{
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 'a' + 'A') : c;
}

bool isCandidate(QChar c)
{
    return ValidMenuHotkeys.contains(normalized(c));
}

// Index of the "&" that marks the access key, or -1; "&&" is a literal ampersand.
qsizetype markerIndex(const QString& caption)
{
    // Stopping one short of the end ensures that a character follows any marker found, so callers
    // may read caption[marker + 1].
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            // Steps over the second half of the pair; in "&&&A" the marker is then found at index
            // 2.
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

class Available {
public:
    bool take(QChar c)
    {
        const auto index = ValidMenuHotkeys.indexOf(normalized(c));
        if (index < 0 || m_taken[size_t(index)])
            return false;
        m_taken[size_t(index)] = true;
        return true;
    }

private:
    // One bit for each position in ValidMenuHotkeys, so the size must match that string's length.
    std::bitset<36> m_taken;
};

} // namespace

QStringList AutoHotkeys(const QStringList& captions)
{
    QStringList result = captions;
    Available available;
    QList<qsizetype> todo;

    for (qsizetype item = 0; item < result.size(); ++item) {
        QString& caption = result[item];
        if (caption.isEmpty() || caption == QLatin1String("-"))
            continue;
        // A marker on a character outside the valid set, as in "&é", stays and claims nothing.
        const qsizetype marker = markerIndex(caption);
        if (marker < 0) {
            todo.append(item);
        } else if (isCandidate(caption[marker + 1]) && !available.take(caption[marker + 1])) {
            // After "&Save", "&Sort" loses its marker here and may become "S&ort" below.
            caption.remove(marker, 1);
            todo.append(item);
        }
    }

    QStringList best = result;
    qsizetype bestServed = 0;
    QList<qsizetype> order = todo;
    for (qsizetype pass = 0; pass < todo.size(); ++pass) {
        // Each pass starts again from the state the first stage left.
        Available passAvailable = available;
        QStringList passResult = result;
        QList<qsizetype> served, unserved;
        for (const qsizetype item : order) {
            QString& caption = passResult[item];
            qsizetype position = 0;
            // take() claims the character as it tests it, so it must run only for candidates and
            // stop the loop on success.
            while (position < caption.size() && !(isCandidate(caption[position]) && passAvailable.take(caption[position])))
                ++position;
            if (position < caption.size()) {
                caption.insert(position, u'&');
                served.append(item);
            } else {
                unserved.append(item);
            }
        }
        if (served.size() > bestServed) {
            best = passResult;
            bestServed = served.size();
        }
        if (unserved.isEmpty())
            break;
        std::sort(unserved.begin(), unserved.end());
        // Items that got nothing choose first next time. With "AB" and "A", pass one gives A to
        // "AB" and nothing to "A"; pass two gives A to "A" and B to "AB".
        order = unserved + served;
    }
    return bestServed > 0 ? best : result;
}
