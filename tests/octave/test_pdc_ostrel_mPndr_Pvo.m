% The netlist interface query's case table in GNU Octave, under both of its
% names. Each name runs in a temporary folder of its own that holds copies of
% the fixture netlists and of the project's cell-name map. Afterwards the
% database of every netlist that was read lies beside it, the netlists that
% were not read have none, and no working copy of the front end is left.
pvo_here = fileparts(mfilename('fullpath'));
pvo_fixtures = fullfile(pvo_here, '..', 'SimulinkBlocks', 'mex', 'data', 'pvo');
pvo_map = fullfile(pvo_here, '..', '..', 'data', 'ketrel', 'KetrelCMap.xml');
pvo_names = {'pdc_ostrel_mPndr_Pvo', 'pdc_ostrel_mPndr_PvoIp'};
for pvo_k = 1:numel(pvo_names)
  pvo_folder = tempname();
  mkdir(pvo_folder);
  unwind_protect
    copyfile(fullfile(pvo_fixtures, '*.vo'), pvo_folder);
    copyfile(pvo_map, pvo_folder);
    ostrel_table_module = pvo_names{pvo_k};
    ostrel_table_file = fullfile(pvo_here, '..', 'SimulinkBlocks', 'mex', 'data', 'pdc_ostrel_mPndr_Pvo.txt');
    ostrel_table_folder = pvo_folder;
    run_mex_cases;
    for pvo_read = {'clocks', 'derived', 'comb', 'sink'}
      if ~exist(fullfile(pvo_folder, [pvo_read{1} '.vo.simdb']), 'file')
        error('%s: no database beside %s.vo', pvo_names{pvo_k}, pvo_read{1});
      end
    end
    for pvo_unread = {'bad', 'missing', 'binary'}
      if exist(fullfile(pvo_folder, [pvo_unread{1} '.vo.simdb']), 'file')
        error('%s: a database beside %s.vo, which was not read', pvo_names{pvo_k}, pvo_unread{1});
      end
    end
    pvo_left = [dir(fullfile(pvo_folder, '*dctr.vo')); dir(fullfile(pvo_folder, '*kdb.vo'))];
    if ~isempty(pvo_left)
      error('%s: working copies left: %s', pvo_names{pvo_k}, strjoin({pvo_left.name}, ', '));
    end
  unwind_protect_cleanup
    confirm_recursive_rmdir(false);
    rmdir(pvo_folder, 's');
  end_unwind_protect
end

% The warning's identifier tells the reason; a netlist that is read in a
% folder that takes neither its working copy nor its database (folders in
% their places) gives its whole interface and the warning that the database
% is not written.
pvo_folder = tempname();
mkdir(pvo_folder);
unwind_protect
  copyfile(fullfile(pvo_fixtures, '*.vo'), pvo_folder);
  pvo_cases = {'missing.vo', 'pdc_ostrel_mPndr_Pvo:notFound'; 'binary.vo', 'pdc_ostrel_mPndr_Pvo:notText'; ...
               'bad.vo', 'pdc_ostrel_mPndr_Pvo:parseError'};
  for pvo_k = 1:rows(pvo_cases)
    lastwarn('', '');
    evalc('pvo_n = pdc_ostrel_mPndr_Pvo(fullfile(pvo_folder, pvo_cases{pvo_k, 1}), pvo_map);');
    [pvo_text, pvo_id] = lastwarn();
    if ~strcmp(pvo_id, pvo_cases{pvo_k, 2}) || pvo_n ~= 0
      error('%s: warning [%s] %s, ninput %d', pvo_cases{pvo_k, 1}, pvo_id, pvo_text, pvo_n);
    end
  end
  pvo_comb = fullfile(pvo_folder, 'comb.vo');
  mkdir([pvo_comb 'dctr.vo']);
  mkdir([pvo_comb '.simdb.part']);
  lastwarn('', '');
  evalc('[pvo_n, pvo_m, pvo_c, pvo_in] = pdc_ostrel_mPndr_Pvo(pvo_comb, pvo_map);');
  [pvo_text, pvo_id] = lastwarn();
  pvo_expected = sprintf("pdc_ostrel_mPndr_Pvo: the folder of netlist file '%s' takes no new file: its database '%s.simdb' cannot be written", ...
                         pvo_comb, pvo_comb);
  if ~strcmp(pvo_id, 'pdc_ostrel_mPndr_Pvo:notWritable') || ~strcmp(pvo_text, pvo_expected) || pvo_n ~= 2 || ...
     ~strcmp(pvo_in, 'a b ')
    error('comb in a blocked folder: warning [%s] %s, ninput %d, names [%s]', pvo_id, pvo_text, pvo_n, pvo_in);
  end
  if exist([pvo_comb '.simdb'], 'file')
    error('comb in a blocked folder: a database was written');
  end
unwind_protect_cleanup
  confirm_recursive_rmdir(false);
  rmdir(pvo_folder, 's');
end_unwind_protect
