#pragma once

#include <QString>

// The page view turns every image and stylesheet reference into a URL before it asks for the
// member, and a URL no longer tells "%41" from "A" (nor "%20" from a blank). Escaping each "%" of
// those references in the markup keeps them apart; referenceText() of the view's URL then gives
// back the reference exactly as the page wrote it.
//
// Touches only the src and href attributes of <img> and <link> tags; links (<a href>) are taken
// from the anchor's own text and stay as they are.
QString keepResourceReferencesAsWritten(const QString& html);
