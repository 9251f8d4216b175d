#pragma once

#include <QTextBrowser>

#include <functional>

// A page view of the help window: shows documents handed to it as bytes, never follows a link
// by itself, and asks its owner for every stylesheet and image a document names.
class HelpView : public QTextBrowser {
    Q_OBJECT

public:
    explicit HelpView(QWidget* parent = nullptr);

    // Answers a stylesheet or image request with the bytes for the reference as written in the
    // page; empty bytes when there are none.
    std::function<QByteArray(const QString& reference)> resourceRequest;

    // Shows the bytes as an HTML document, whatever they really are, in the character set that
    // the document declares (UTF-8 when it declares none).
    void loadDocument(const QByteArray& bytes);
    // Shows UTF-8 Markdown text rendered: headings, paragraphs, lists.
    void loadMarkdown(const QByteArray& utf8);

signals:
    // A link was clicked; `target` is the link's reference as written in the page.
    void linkClicked(const QString& target);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    // What the view's own copy (its menu, its key) and a drag take: the selected text as the page
    // shows it.
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString hrefText(const QUrl& url) const;
};

// A reference as the page wrote it, recovered from the URL that the view made of it. The view
// percent-encodes "\" and other characters that a URL may not hold; they come back as written.
QString referenceText(const QUrl& url);
