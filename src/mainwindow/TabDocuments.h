#pragma once

#include "documents/OpenDocuments.h"

class TForm1;

// The window's tabs as the documents the message navigation leads to.
class TabDocuments : public OpenDocuments {
public:
    explicit TabDocuments(TForm1& form) : m_form(form) {}

    std::vector<Document> documents() const override;
    SourceEditor* activeEditor() const override;
    SourceEditor* openFile(const QString& path) override;
    void activate(SourceEditor* editor) override;

private:
    TForm1& m_form;
};
