% The netlist-import MEX function built against Octave's API: each case of
% parsevo_case.m in an Octave process of its own, so that a case that ends
% its process (a fault in the MEX function) fails alone and the others run.
% A probe case that ends its own process on the signal of a memory fault
% must be reported failed, with the cases after it still run.
here = fileparts(mfilename('fullpath'));
octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
search = [fileparts(which('pdc_ostrel_ParseVo')) pathsep() here];
function status = run_case(octave, search, statement)
  status = system(sprintf('"%s" --norc --quiet --no-window-system --path "%s" --eval "%s"', octave, search, statement));
end
names = parsevo_case();
failed = {};
for k = 1:numel(names)
  if run_case(octave, search, sprintf('parsevo_case(''%s'')', names{k})) ~= 0
    failed{end + 1} = names{k};
    printf('FAILED: %s\n', names{k});
  end
end
% The probe: a process that a fault ends answers a failure.
printf('The probe case ends its own process on a segmentation fault, which must be reported:\n');
probe = run_case(octave, search, 'kill(getpid(), 11); pause(10);');
assert(probe ~= 0, 'a case whose process a fault ended was not reported failed');
assert(isempty(failed), ['failed cases: ' strjoin(failed, ', ')]);
printf('pdc_ostrel_ParseVo: all %d cases passed\n', numel(names));
