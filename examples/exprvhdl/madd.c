/* Multiply-add: y = a * b + c as a pipelined datapath. */
#include <stdio.h>

long a, b, c, y;

void madd()
{
  y = a * b + c;
}
