/*
 * Reads the reply without raising: missing texts come out empty, and an unreadable key only leaves
 * keyRead false.
 */
#include "client/connection/insert_reply.h"

namespace connection {

InsertReply ReadInsertReply(const JsonArray& reply)
{
    InsertReply r;
    r.answered = reply.size() > 0;
    r.message = reply.text(0);
    try {
        r.key = reply.toInt64(1);
        r.keyRead = true;
    } catch (const ConvertError&) {
        r.keyRead = false;
    }
    r.code = reply.text(2);
    return r;
}

} // namespace connection
