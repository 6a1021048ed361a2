#pragma once

#include "widgets/labeled_field.h"

// The name of an identity, as the create, rename and import dialogs ask for it. The
// name is taken without the spaces around it, and a blank one is refused under the
// field with "Please enter a name" until the text changes.
//
// Named parts: the LabeledField's, its input named identityNameField.
class IdentityNameField : public LabeledField {
    Q_OBJECT
public:
    IdentityNameField(const QString& placeholder, QWidget* parent);

    QString name() const;
    // Whether the name may be stored; says why not under the field.
    bool check();
};
