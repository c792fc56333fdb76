/*
 * Registers itself with SetDialogs when constructed and unregisters with nullptr when destroyed,
 * so it replaces the dialogs for exactly its lifetime. Each override appends what it was given to
 * a public list, then calls the matching hook if one is set.
 */
#pragma once

#include "app/Dialogs.h"

#include <QStringList>
#include <functional>

// Stands in for every modal dialog: records what would have been shown.
class TRecordingDialogs : public TDialogs {
public:
    TRecordingDialogs() { SetDialogs(this); }
    ~TRecordingDialogs() override { SetDialogs(nullptr); }

    void ShowMessage(QWidget *, const QString &text) override {
        Messages << text;
        if (OnMessage)
            OnMessage(text);
    }
    void ShowError(QWidget *, const QString &title, const QString &text) override {
        ErrorTitles << title;
        Errors << text;
        if (OnError)
            OnError(text);
    }
    std::optional<QString> OpenFile(QWidget *, const QString &title, const QString &suffix,
                                    const QString &filter) override {
        // Title, suffix and filter joined by '|' so one text holds the whole request.
        FileDialogs << (title + "|" + suffix + "|" + filter);
        // Whatever the test put in ChosenFile; it is unset unless the test assigns it.
        return ChosenFile;
    }
    // The dialog is only recorded, never executed.
    void ShowModal(QWidget *dialog) override { Modals << dialog; }

    QStringList Messages;
    QStringList Errors;
    QStringList ErrorTitles;
    QStringList FileDialogs;
    QList<QWidget *> Modals;
    std::optional<QString> ChosenFile;
    std::function<void(const QString &)> OnMessage;
    std::function<void(const QString &)> OnError;
};
