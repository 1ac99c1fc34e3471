// The melt.
#include "effects/melt.h"

void melt_picture()
{
}
