% Two inputs, two outputs: the sum and the product (the MEX tests call it
% through mexCallMATLAB; in-process the test registers the same handler).
function [s, p] = ostrel_probe_fn(a, b)
  s = a + b;
  p = a * b;
end
