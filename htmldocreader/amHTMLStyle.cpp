// Storing a plain property.
#include "htmldocreader/amHTMLStyle.h"

void amHTMLStyle::StoreInto(StyleProperties& properties) const {
  if (!m_values.empty()) properties[m_name] = m_values;
}
