/* Floating-point multiply: the operands are cast into the wide internal
   format before the multiplier and the product back to float after it. */
float f, g, h;

void fmul()
{
  h = f * g;
}
