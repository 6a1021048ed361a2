#pragma once

#include <QString>

#include <exception>

// Failures as a user is shown them. The log and stored outcomes keep errorText's form
// ("Exception: " before ours); what reaches a message, label or dialog has no prefix.
// Only failures whose text is a sentence for the user belong here: technical texts
// (a parser's, a backend's) are logged where they arise and replaced by one.
QString userText(const std::exception& e);
// A stored failure text (an outcome's detail, a job's error) as a user is shown it.
QString shownErrorText(const QString& stored);
