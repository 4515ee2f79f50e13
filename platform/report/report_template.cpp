/*
 * Replaces a memo's content with fixed text and searches a template's objects, page by page and
 * band by band, by name or by a variable their text uses.
 */
#include "platform/report/report_template.h"

namespace report {

void ReportObject::setText(const QString& value)
{
    text = value;
    memoText.parts = {TextPart{value, {}, false, {}}};
    // A memo with a data field shows that field, so the link has to go.
    dataField.clear();
}

ReportObject* ReportTemplate::findObject(const QString& name)
{
    for (auto& page : pages) {
        for (auto& band : page.bands) {
            for (auto& object : band.objects) {
                if (object->name.compare(name, Qt::CaseInsensitive) == 0)
                    return object.get();
            }
        }
    }
    return nullptr;
}

bool ReportTemplate::usesVariable(const QString& name) const
{
    for (const auto& page : pages) {
        for (const auto& band : page.bands) {
            for (const auto& object : band.objects) {
                if (object->memoText.usesVariable(name))
                    return true;
            }
        }
    }
    return false;
}

} // namespace report
