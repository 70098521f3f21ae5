#pragma once

#include <QLabel>

/// The label of an input field: its mnemonic moves the focus to the field, and a screen
/// reader names the field with the label's words ("&Width:" names it "Width").
class FieldLabel : public QLabel
{
    Q_OBJECT

public:
    FieldLabel(const QString &text, QWidget *field, QWidget *parent = nullptr);

    /// text as a name: without mnemonic marks and without the colon that ends a label.
    static QString nameOf(const QString &text);
};
