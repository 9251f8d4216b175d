#pragma once

#include <QString>

#include <vector>

class HelpPackage;
class HelpView;

struct FoundPage {
    QString path;   // member path in the package
    QString title;  // the document's title; empty for a page without one
};

// Renders every page of the package (members ending in ".htm" or ".html", any letter case) in
// `view`, in archive order, and returns those whose displayed text contains `text` regardless of
// letter case. Words that occur only in markup do not count. The view asks for each page's
// stylesheet and images as it renders it.
std::vector<FoundPage> findPagesContaining(const HelpPackage& package, HelpView& view, const QString& text);
