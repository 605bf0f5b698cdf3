% A MEX helper of the blockset called from GNU Octave: the RTL name check
% pdc_ostrel_mPndr_RTLNameChks, which tells whether a block name can be a
% VHDL name and repairs it when not:
%
%   [Status, ErrorMessage, VHDLName] = pdc_ostrel_mPndr_RTLNameChks(name)
%
% Status is 1 for a name left as it is, -1 for one that was repaired
% (ErrorMessage lists what was wrong). GHDL judges the answers: every name
% the check repairs must be refused by GHDL as a port name and its repair
% accepted, and a name the check leaves must be accepted as it is.
%
%   octave-cli --norc --quiet --no-window-system --path <build>/octave:examples/mex_helper \
%     --eval "rtl_names()"
%
% Prints one line per name and "rtl names: N names judged by GHDL"; an error
% ends octave-cli with a non-zero status. Needs ghdl on the PATH.
function rtl_names()
  names = {'my_block_2', 'data-in', 'a.b c', 'a___b', 'Begin', 'reject', 'x/y#z'};
  work = tempname();
  mkdir(work);
  confirm_recursive_rmdir(false);
  cleanup = onCleanup(@() rmdir(work, 's'));
  for k = 1:numel(names)
    [status, message, vhdl] = pdc_ostrel_mPndr_RTLNameChks(names{k});
    printf('%-12s -> Status %2d, VHDLName %-10s ErrorMessage:%s\n', ['''' names{k} ''''], status, vhdl, message);
    original_ok = ghdl_accepts(work, k, names{k});
    repaired_ok = ghdl_accepts(work, k, vhdl);
    if status == 1
      assert(strcmp(vhdl, names{k}), [names{k} ': passed but changed']);
      assert(original_ok, [names{k} ': passed by the check, refused by GHDL']);
    else
      assert(status == -1, [names{k} ': Status ' num2str(status)]);
      assert(~isempty(message), [names{k} ': repaired without a message']);
      assert(~original_ok, [names{k} ': repaired by the check, but GHDL takes it as it is']);
      assert(repaired_ok, [names{k} ': GHDL refuses the repair ' vhdl]);
    end
  end
  printf('rtl names: %d names judged by GHDL\n', numel(names));
end

% Whether GHDL analyses an entity with a port of that name.
function ok = ghdl_accepts(work, k, name)
  file = fullfile(work, sprintf('name%d.vhd', k));
  fid = fopen(file, 'w');
  fprintf(fid, 'entity name%d is\n  port (%s : in bit);\nend entity;\n', k, name);
  fclose(fid);
  [status, ~] = system(sprintf('cd "%s" && ghdl -a --std=08 "%s" 2>&1', work, file));
  ok = status == 0;
end
