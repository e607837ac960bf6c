/*
 * Implements the scripted Dialogs that tests install. The constructor puts this object in place
 * through Dialogs::install and keeps whatever was installed before, and the destructor puts that
 * back, so the lifetimes of two instances must nest. Each call appends a Message. Questions take
 * their answers from the answers and choices queues. File dialogs take their results from
 * fileNames, and an empty queue gives an empty name, as a cancelled dialog does.
 */
#include "FakeDialogs.h"

FakeDialogs::FakeDialogs()
    : m_previous(Dialogs::install(this))
{}

FakeDialogs::~FakeDialogs()
{
    Dialogs::install(m_previous);
}

void FakeDialogs::error(const QString& text)
{
    messages.append({Kind::Error, text, {}});
}

void FakeDialogs::warning(const QString& text)
{
    messages.append({Kind::Warning, text, {}});
}

void FakeDialogs::notice(const QString& text)
{
    messages.append({Kind::Notice, text, {}});
}

void FakeDialogs::captionedWarning(const QString& caption, const QString& text)
{
    // Recorded as a Warning, so texts(Kind::Warning) lists captioned warnings too.
    messages.append({Kind::Warning, text, caption});
}

bool FakeDialogs::question(const QString& text, Button defaultButton)
{
    messages.append({Kind::Question, text, {}});
    // The default is recorded even when a queued answer is used, so tests can check it for every
    // question.
    questionDefaults.append(defaultButton);
    if (answers.isEmpty()) {
        ++unanswered;
        return defaultButton == Button::Yes;
    }
    return answers.takeFirst();
}

Dialogs::Answer FakeDialogs::questionWithCancel(const QString& text)
{
    messages.append({Kind::QuestionWithCancel, text, {}});
    if (choices.isEmpty()) {
        ++unanswered;
        return Answer::No;
    }
    return choices.takeFirst();
}

QString FakeDialogs::openFileName(const QString& title, const QString& directory, const QString&)
{
    messages.append({Kind::OpenFile, title, {}});
    fileDialogStarts << directory;
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QString FakeDialogs::saveFileName(const QString& title, const QString& proposed, const QString&)
{
    messages.append({Kind::SaveFile, title, {}});
    fileDialogStarts << proposed;
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QStringList FakeDialogs::texts(Kind kind) const
{
    QStringList result;
    for (const Message& m : messages) {
        if (m.kind == kind)
            result << m.text;
    }
    return result;
}

void FakeDialogs::clear()
{
    messages.clear();
    answers.clear();
    choices.clear();
    fileNames.clear();
    questionDefaults.clear();
    fileDialogStarts.clear();
    unanswered = 0;
}
