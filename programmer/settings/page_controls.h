#pragma once
// Building a page from its table of controls: each control carries its
// number as objectName, and its text in the thread's UI language.
#include <QString>
#include <QWidget>

#include "platform/language.h"

namespace quenlor {

struct ControlText {
    int id;
    const char* chinese;
    const char* english;
};

inline QString TemplateText(const char* chinese, const char* english) {
    return QString::fromUtf8(pickText(threadUiLanguage(), chinese, english));
}
inline QString TemplateText(const ControlText& c) { return TemplateText(c.chinese, c.english); }

template <typename W>
W* Numbered(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

}  // namespace quenlor
