// Group membership.
#include "fileclassify/CTypeGroup.h"

#include "fileclassify/CFileType.h"

// Members are keyed by type name, so a later type with an equal name replaces the earlier one.
void CTypeGroup::AddMember(CFileType* type) { m_members[type->GetName()] = type; }
