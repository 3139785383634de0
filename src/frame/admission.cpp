#include "frame/admission.h"

// Until the ban list and the reservations answer, nobody is kept out.
int sv_admissionQuery(const char*) { return 0; }
