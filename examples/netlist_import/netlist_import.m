% Importing netlists in GNU Octave: the same netlist-import MEX function,
% built against Octave's own API (build/octave/pdc_ostrel_ParseVo.mex), with
% the same expected results as the in-process run (expected.txt).
%
%   octave-cli --norc --quiet --no-window-system --path <build>/octave:examples/netlist_import \
%     --eval "netlist_import('<build>')"
%
% Prints one line per result and "octave import: N netlists" at the end; an
% error ends octave-cli with a non-zero status.
function netlist_import(build)
  here = fileparts(mfilename('fullpath'));
  netlists = fullfile(here, '..', '..', 'tests', 'ketrel', 'data', 'netlists');
  map = fullfile(build, 'ketrel', 'KetrelCMap.xml');
  % A scratch folder of our own, removed whatever happens.
  work = tempname();
  mkdir(work);
  confirm_recursive_rmdir(false);
  cleanup = onCleanup(@() rmdir(work, 's'));
  labels = {'Feedthrough_data', 'input_types', 'output_types', 'top_level_name'};
  imported = 0;
  fid = fopen(fullfile(here, 'expected.txt'));
  line = fgetl(fid);
  while ischar(line)
    if ~isempty(line) && line(1) ~= '#'
      row = strsplit(line, '|');
      vo = fullfile(work, row{1});
      copyfile(fullfile(netlists, row{1}), vo);
      results = cell(1, 4);
      [results{:}] = pdc_ostrel_ParseVo(vo, map, work, '-', '-', '', 'false', 'true');
      for i = 1:4
        printf('%s %s: ''%s''\n', row{1}, labels{i}, results{i});
        assert(strcmp(results{i}, row{i + 1}), [row{1} ': ' labels{i} ' is ''' results{i} ''', expected ''' row{i + 1} '''']);
      end
      assert(exist([vo '.simdb'], 'file') == 2, ['no database beside ' vo]);
      assert(exist(fullfile(work, [row{5} '_import.entityimport']), 'file') == 2, 'no entity-import file');
      imported = imported + 1;
    end
    line = fgetl(fid);
  end
  fclose(fid);
  assert(imported > 0, 'expected.txt names no netlist');
  printf('octave import: %d netlists\n', imported);
end
