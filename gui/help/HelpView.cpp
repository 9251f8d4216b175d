#include "gui/help/HelpView.h"

#include "gui/help/ResourceReferences.h"
#include "gui/help/SelectedText.h"

#include <QMimeData>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;

HelpView::HelpView(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { emit linkClicked(hrefText(url)); });
}

void HelpView::loadDocument(const QByteArray& bytes)
{
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    // Line ends as LF only: in preformatted text that wraps, the view counts CR and LF as two
    // line breaks. Elsewhere both are blanks to HTML.
    QString html = decoder.decode(bytes);
    html.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    setHtml(keepResourceReferencesAsWritten(html));
}

void HelpView::loadMarkdown(const QByteArray& utf8)
{
    setMarkdown(QString::fromUtf8(utf8));
}

QVariant HelpView::loadResource(int, const QUrl& name)
{
    // Never an invalid variant: the document would then look for the name in the file system.
    return QVariant(resourceRequest ? resourceRequest(referenceText(name)) : QByteArray());
}

QMimeData* HelpView::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(selectedTextAsShown(textCursor()));
    return data;
}

// The link's own text: the href of the first link in the document that makes this URL.
QString HelpView::hrefText(const QUrl& url) const
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (!format.isAnchor())
                continue;
            const QString href = format.anchorHref();
            if (!href.isEmpty() && QUrl(href) == url)
                return href;
        }
    }
    return referenceText(url);
}

QString referenceText(const QUrl& url)
{
    if (!url.isRelative() || !url.authority().isEmpty())
        return url.toString();
    QString text = url.path(QUrl::FullyDecoded);
    if (url.hasQuery())
        text += u'?' + url.query(QUrl::FullyDecoded);
    if (url.hasFragment())
        text += u'#' + url.fragment(QUrl::FullyDecoded);
    return text;
}
