/*
 * Looks up a resource string by number and returns it by value.
 */
#include "localisers/CoQuorinZeq/zeqresources.h"

CString ZeqString(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}
