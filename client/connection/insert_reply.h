#pragma once
// The one reading of the reply of a write that adds a record (a bill, an
// imported receipt, a staff member): element 0 the server's message,
// element 1 the new record's key, element 2 its code.
//
// An empty message means the server took the write, whatever follows it:
// a key that cannot be read (a reply cut short, an element that is no
// number) does not undo a stored record. A window that took such a reply
// for a failure would offer the save again and store the record twice; it
// treats the record as stored instead, and reads its list again when it
// needs the key. Any other message (blanks too) is the server's refusal;
// a reply without any element is no answer at all and proves nothing.

#include "client/connection/json_array.h"

#include <QString>

namespace connection {

struct InsertReply
{
    bool answered = false; // the reply holds element 0
    QString message;
    bool keyRead = false; // element 1 is a whole number
    qint64 key = 0;
    QString code;

    bool taken() const { return answered && message.isEmpty(); }
    // Stored, and under a key the caller can use.
    bool keyKnown() const { return taken() && keyRead && key > 0; }
};

InsertReply ReadInsertReply(const JsonArray& reply);

} // namespace connection
