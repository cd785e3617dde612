// The scan stripe as the stripe-filter tests see it: only its position status and pose.
#include "mstripefilter_teststripe.h"

void GetStripePosition(const MScanStripe2D& stripe, DWORD& status, MTransform3D& pose) {
  status = stripe.status;
  pose = stripe.pose;
}
